// A person's avatar: the initials of their name on a colour of their own, the same in the conversation list,
// the timeline, the members and their page, on every device (the colour comes from the user id, not from
// the name, which they may change). It is a picture for the eye: the name beside it is what a listener hears.
import { el } from "./dom.js";

/// How many avatar colours there are (classes `avatar-0` … in app.css, each dark enough for white
/// initials to read at WCAG AA).
export const kAvatarColours = 12;

/// The colour of `userId`'s avatar: an index below kAvatarColours, from a 32-bit FNV-1a hash of the id's
/// UTF-16 code units.
export function avatarColour(userId) {
  let hash = 0x811c9dc5;
  for (const unit of String(userId || "")) {
    for (let i = 0; i < unit.length; ++i) {
      hash ^= unit.charCodeAt(i);
      hash = Math.imul(hash, 0x01000193) >>> 0;
    }
  }
  return hash % kAvatarColours;
}

/// The initials of `name`: the first letters of its first two words ("Alice Martin" → "AM"), else its
/// first two letters ("alice" → "AL"); "?" for a name without a letter or digit.
export function initialsOf(name) {
  const words = String(name || "").split(/[\s._@-]+/).map((w) => Array.from(w.replace(/[^\p{L}\p{N}]/gu, ""))).filter((w) => w.length);
  if (!words.length) return "?";
  const letters = words.length > 1 ? [words[0][0], words[1][0]] : words[0].slice(0, 2);
  return letters.join("").toUpperCase();
}

/// The avatar of `userId`, shown as `name`'s initials; `size` "small" for a list's lines.
export function avatar(userId, name, { size } = {}) {
  return el("span", { class: ["avatar", `avatar-${avatarColour(userId)}`, size ? `avatar-${size}` : ""].filter(Boolean).join(" "),
                      text: initialsOf(name), attrs: { "aria-hidden": "true" } });
}
