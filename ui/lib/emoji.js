// A workspace's custom emoji (`list_custom_emojis`): a name and an image the server keeps for the
// workspace. A reaction with one is the text ":<name>:", which every member's window draws as the image of
// the conversation's workspace; without it (another workspace, or not loaded) the text stays as it is.
import { el } from "./dom.js";
import { call } from "./calls.js";
import { base64Of } from "./files.js";

/// The largest image a custom emoji is made of.
export const kCustomEmojiMaxBytes = 64 * 1024;
/// The form of a custom emoji's name: it sits between two colons in a reaction.
export const kCustomEmojiName = /^[a-z0-9_+-]{1,32}$/i;
/// The images drawn: raster data URLs only. Anything else a server holds is shown as the name.
const kDrawnImage = /^data:image\/(png|gif|jpeg|webp);base64,[A-Za-z0-9+/]+=*$/;

const byWorkspace = new Map();  // workspace id → Map(name → CustomEmoji)

/// The reaction text of the emoji named `name`.
export const reactionText = (name) => `:${name}:`;

/// Asks for the custom emoji of `workspaceId` again; answers the list (CustomEmoji records).
export async function loadCustomEmoji(workspaceId) {
  const list = await call("list_custom_emojis", { workspaceId }, "reading the workspace's emoji");
  byWorkspace.set(workspaceId, new Map(list.filter((e) => e.workspaceId === workspaceId || !e.workspaceId)
    .map((e) => [e.name, e])));
  return list;
}

/// The custom emoji of `workspaceId` known now, in name order.
export function knownCustomEmoji(workspaceId) {
  return [...(byWorkspace.get(workspaceId) || new Map()).values()].sort((a, b) => a.name.localeCompare(b.name));
}

/// The image element of a custom emoji, with its reaction text as its alternative; null when the image is
/// not one this window draws.
export function emojiImage(emoji) {
  if (typeof emoji.image !== "string" || !kDrawnImage.test(emoji.image)) return null;
  return el("img", { class: "custom-emoji", src: emoji.image, alt: reactionText(emoji.name) });
}

/// The node an emoji text is shown by: the image of the workspace's custom emoji it names, else the text.
export function emojiNode(text, workspaceId) {
  const named = /^:([^:\s]+):$/.exec(text || "");
  const emoji = named && byWorkspace.get(workspaceId) && byWorkspace.get(workspaceId).get(named[1]);
  return (emoji && emojiImage(emoji)) || document.createTextNode(text || "");
}

/// The data URL of an image file for a custom emoji; fails in words for a file too large or not an image.
export async function emojiImageOf(file) {
  if (!/^image\/(png|gif|jpeg|webp)$/.test(file.type))
    throw `"${file.name}" is not a PNG, GIF, JPEG or WebP image`;
  if (file.size > kCustomEmojiMaxBytes)
    throw `"${file.name}" is ${Math.ceil(file.size / 1024)} KiB; an emoji image may be up to ${kCustomEmojiMaxBytes / 1024} KiB`;
  return `data:${file.type};base64,${await base64Of(file)}`;
}
