// A link's preview: the title and description a sender's window was given for a web link of its message
// (`unfurl`, sent with the message by `send_link_preview`). They are the sender's word, so a preview is
// shown only when its address is a web link of the message's own text, and always with that address's
// host: no message carries the preview of a link it does not hold, and a title that names another site
// than the link leads to is seen beside the host it really leads to.
import { linksIn } from "./dom.js";

/// The longest title or description shown or sent.
export const kPreviewTextChars = 300;

/// The web links (http: and https:) of `text`, as the page makes links of it.
export function webLinks(text) {
  return linksIn(text || "").map((l) => l.url).filter((url) => /^https?:\/\//i.test(url));
}

/// The host of a web address ("example.org", "example.org:8443"), or "" when it is none.
export function hostOf(url) {
  try {
    const parsed = new URL(url);
    return /^https?:$/.test(parsed.protocol) ? parsed.host : "";
  } catch {
    return "";
  }
}

/// The preview `record` may show: {url, host, title, description}, or null when it carries none, when
/// its preview does not read, or when the preview's address is not a web link of the record's text.
export function shownPreview(record) {
  if (!record || !record.linkPreview) return null;
  let preview;
  try {
    preview = JSON.parse(String(record.linkPreview));
  } catch {
    return null;
  }
  if (!preview || typeof preview !== "object" || typeof preview.url !== "string") return null;
  const host = hostOf(preview.url);
  if (!host || !webLinks(record.body).includes(preview.url)) return null;
  const text = (value) => (typeof value === "string" ? value.slice(0, kPreviewTextChars) : "");
  const title = text(preview.title);
  const description = text(preview.description);
  if (!title && !description) return null;
  return { url: preview.url, host, title, description };
}
