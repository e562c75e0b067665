// Files in a conversation: a file sent inside its message, and a received one saved or opened.
import { call, attempt } from "../../lib/calls.js";
import { shownFileName } from "../../lib/names.js";
import { base64Of } from "../../lib/files.js";

/// The largest file sent inside its message (sealed with it by the group's encryption).
export const kInlineAttachmentLimit = 512 * 1024;

/// The attachment document of a file sent inline: {name, mime, size, dataB64}.
export async function inlineAttachment(file) {
  if (file.size > kInlineAttachmentLimit)
    throw `"${file.name}" is ${Math.ceil(file.size / 1024)} KiB; files up to ${kInlineAttachmentLimit / 1024} KiB can be sent`;
  return { name: file.name, mime: file.type || "application/octet-stream", size: file.size, dataB64: await base64Of(file) };
}

/// The kinds of file that run a program or install software when the desktop opens them (by the last part
/// of the name after a dot, in lower case), and what the bytes of a program begin with (an ELF or Windows
/// executable, a script with its interpreter named): "Open" asks first for such a file.
const kRunsOrInstalls = new Set([
  "desktop", "sh", "bash", "zsh", "csh", "ksh", "fish", "command", "run", "bin", "out", "elf", "so", "appimage",
  "flatpak", "flatpakref", "flatpakrepo", "snap", "deb", "rpm", "apk", "jar", "jnlp", "py", "pyz", "pl", "rb",
  "php", "exe", "msi", "msix", "appx", "bat", "cmd", "com", "scr", "pif", "cpl", "ps1", "vbs", "vbe", "js",
  "jse", "wsf", "wsh", "hta", "lnk", "reg", "dmg", "pkg", "app", "xpi", "crx",
]);
const kProgramStarts = ["\x7fELF", "#!", "MZ"];

/// Whether a received file ({name, dataB64}) is one that runs or installs something once opened.
export function runsOrInstalls(file) {
  const name = shownFileName(file.name || "").trim().toLowerCase();
  const dot = name.lastIndexOf(".");
  if (dot > 0 && kRunsOrInstalls.has(name.slice(dot + 1))) return true;
  let start = "";
  try {
    start = atob(String(file.dataB64 || "").slice(0, 8));
  } catch {
    return false;
  }
  return kProgramStarts.some((s) => start.startsWith(s));
}

/// Saves a received inline attachment to the downloads (`save_download`); its path, or undefined when it
/// failed (the error shown in `errors`).
export function saveAttachment(errors, attachment) {
  return attempt(errors, () => call("save_download", {
    name: shownFileName(attachment.name || "attachment"), mime: String(attachment.mime || "application/octet-stream"),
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
    .then((dataB64) => ({ name: shownFileName(attachment.name || "attachment"),
                          mime: String(attachment.mime || "application/octet-stream"), dataB64 }));
  file.catch(() => opened.delete(id));
  opened.set(id, file);
  while (opened.size > kOpenedKept) opened.delete(opened.keys().next().value);
  return file;
}
