// Files in a conversation: a file sent inside its message, and a received one saved or opened.
import { call, attempt } from "../../lib/calls.js";

/// The largest file sent inside its message (sealed with it by the group's encryption).
export const kInlineAttachmentLimit = 512 * 1024;

/// The attachment document of a file sent inline: {name, mime, size, dataB64}.
export async function inlineAttachment(file) {
  if (file.size > kInlineAttachmentLimit)
    throw `"${file.name}" is ${Math.ceil(file.size / 1024)} KiB; files up to ${kInlineAttachmentLimit / 1024} KiB can be sent`;
  const bytes = new Uint8Array(await file.arrayBuffer());
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return { name: file.name, mime: file.type || "application/octet-stream", size: file.size, dataB64: btoa(binary) };
}

/// Saves a received inline attachment to the downloads (`save_download`); its path, or undefined when it
/// failed (the error shown in `errors`).
export function saveAttachment(errors, attachment) {
  return attempt(errors, () => call("save_download", {
    name: String(attachment.name || "attachment"), mime: String(attachment.mime || "application/octet-stream"),
    dataB64: attachment.dataB64 }, "saving the file"));
}

/// Saves a received inline attachment and opens the saved file (`open_download`); its path, or undefined.
export async function openAttachment(errors, attachment) {
  const path = await saveAttachment(errors, attachment);
  if (path !== undefined) await attempt(errors, () => call("open_download", { path }, "opening the file"));
  return path;
}

/// How many opened sealed blobs are kept, so that a message drawn again is not opened again.
const kOpenedKept = 8;
const opened = new Map();  // message id → promise of the file

/// The file a sealed blob of message `id` holds ({name, mime, dataB64}), opened with `decrypt_blob`; the
/// promise fails with the command's text.
export function unsealAttachment(id, attachment) {
  if (opened.has(id)) return opened.get(id);
  const file = call("decrypt_blob", { key: attachment.key, nonce: attachment.nonce, ciphertextB64: attachment.ciphertextB64 },
                    "opening the file")
    .then((dataB64) => ({ name: String(attachment.name || "attachment"),
                          mime: String(attachment.mime || "application/octet-stream"), dataB64 }));
  file.catch(() => opened.delete(id));
  opened.set(id, file);
  while (opened.size > kOpenedKept) opened.delete(opened.keys().next().value);
  return file;
}
