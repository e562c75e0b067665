// Links to messages and conversations: made by the core (`permalink_for`: "velnor://msg/<conversation>/
// <message>" without a host, "velnor://<host>/<workspace>/msg/<conversation>/<message>" with one;
// `channel_permalink_for`: "velnor://msg/<conversation>", or "velnor://<host>/<workspace>/channel/
// <conversation>"), copied to the clipboard (`write_clipboard`), and opened in the window at the message,
// whether a person clicks one in a message or the desktop hands one over ("velnor://open-url").
import { call } from "./calls.js";
import { activeWorkspace } from "./session.js";

/// The conversation and message a message link names ({conv, at}; `at` null for a link to the conversation);
/// null for any other text.
export function permalinkTarget(text) {
  let link;
  try {
    link = new URL(String(text));
  } catch {
    return null;
  }
  if (link.protocol !== "velnor:") return null;
  const parts = link.pathname.split("/").filter(Boolean).map(decodeURIComponent);
  if (link.hostname === "msg") return parts.length ? { conv: parts[0], at: parts[1] || null } : null;
  // With a host: <workspace>/msg/<conversation>/<message>, or <workspace>/channel/<conversation>.
  if (parts[1] === "msg" && parts.length >= 3) return { conv: parts[2], at: parts[3] || null };
  if (parts[1] === "channel" && parts.length === 3) return { conv: parts[2], at: null };
  return null;
}

let opener = null;

/// Names what opens a conversation at a message (the main view's `open(conv, at)`).
export function setPermalinkOpener(open) {
  opener = open;
}

/// Opens the message a link names; false when the text is no message link.
export function openPermalink(text) {
  const target = permalinkTarget(text);
  if (!target || !opener) return false;
  opener(target.conv, target.at);
  return true;
}

/// Copies the link of message `id` of `conv`; answers the link.
export async function copyPermalink(conv, id) {
  const link = await call("permalink_for", { conv, anchor: id, host: "", workspace: await activeWorkspace() }, "making the link");
  await call("write_clipboard", { text: link }, "copying the link");
  return link;
}

/// Copies the link of the conversation `conv`; answers the link.
export async function copyConversationLink(conv) {
  const link = await call("channel_permalink_for", { conv, host: "", workspace: await activeWorkspace() }, "making the link");
  await call("write_clipboard", { text: link }, "copying the link");
  return link;
}
