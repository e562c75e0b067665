// A message's attachment as the timeline shows it. Its document is the sender's JSON text, of one of three
// forms: a file carried in the message ({name, mime, size, dataB64}, what this window sends); a sealed
// blob carried in the message ({name, mime, size, key, nonce, ciphertextB64}, opened with `decrypt_blob`);
// a blob of the server's file store ({blob_id, key, nonce, ...}, which the window does not reach: shown by
// name). An image of a common type up to the inline limit is shown in the message; any file has Open and
// Save once its bytes are at hand.
import { el, button } from "../../lib/dom.js";
import { shownFileName } from "../../lib/names.js";
import { kInlineAttachmentLimit } from "./files.js";
import { attachmentOf, formatSize } from "../../lib/files.js";

/// The image types shown inline; any other file (SVG among them) is a file to open or save.
const kInlineImageTypes = new Set(["image/png", "image/jpeg", "image/gif", "image/webp"]);
const kBase64 = /^[A-Za-z0-9+/]*={0,2}$/;

/// Whether the document carries a sealed blob the window can open.
export const isSealed = (attachment) =>
  ["key", "nonce", "ciphertextB64"].every((k) => typeof attachment[k] === "string");

/// The bytes of an image shown inline, as a data: URL; null when the file is not such an image (its type,
/// its size past the inline limit, or text that is not Base64).
export function inlineImageUrl(mime, dataB64) {
  if (!kInlineImageTypes.has(mime) || typeof dataB64 !== "string") return null;
  if (dataB64.length * 3 / 4 > kInlineAttachmentLimit || !kBase64.test(dataB64)) return null;
  return `data:${mime};base64,${dataB64}`;
}

/// The attachment's block in the message of `record`. `actions`: {open(record, file), save(record, file),
/// unseal(record, attachment) → promise of the file {name, mime, dataB64}}.
export function attachmentBlock(record, attachment, actions) {
  const name = shownFileName(attachment.name || "attachment");
  const mime = String(attachment.mime || "application/octet-stream");
  const size = Number(attachment.size) > 0 ? ` (${formatSize(Number(attachment.size))})` : "";
  const block = el("div", { class: "attachment" });
  const row = el("div", { class: "attachment-row" }, el("span", { class: "file-name", text: name + size }));
  const buttons = (file) => [button("Open", () => actions.open(record, file), { name: `Open ${name}` }),
                             button("Save", () => actions.save(record, file), { name: `Save ${name}` })];
  const image = (file) => {
    const url = inlineImageUrl(file.mime, file.dataB64);
    return url ? el("img", { class: "inline-image", src: url, alt: name, decoding: "async" }) : null;
  };
  if (typeof attachment.dataB64 === "string") {
    const file = { name, mime, dataB64: attachment.dataB64 };
    block.append(...[image(file)].filter(Boolean));
    row.append(...buttons(file));
  } else if (isSealed(attachment)) {
    // Opened once its bytes are at hand; the buttons open it again when they are asked.
    const shown = el("span", { class: "note", text: "Opening…" });
    row.append(shown);
    actions.unseal(record, attachment).then((file) => {
      shown.replaceWith(...buttons(file));
      const img = image(file);
      if (img) block.prepend(img);
    }, (error) => { shown.textContent = `Could not be opened: ${error}`; });
  } else {
    row.append(el("span", { class: "note", text: " kept in the server's file store, which this window does not reach" }));
  }
  block.append(row);
  return block;
}
