// A user search: searchbox "Search users" and list "Users" of the matches, each a button named by the
// user's name; `onPick(userMatch)` gets the chosen {userId, displayName, avatar}. It searches the chosen
// workspace's members, or with `everyone` every registered user (whom one invites into a workspace).
import { el, replace } from "./dom.js";
import { call, attempt } from "./calls.js";
import { activeWorkspace, session } from "./session.js";
import { field } from "./dialog.js";

/// The pause after the last key before the search is sent.
export const kSearchDelayMs = 250;

export function userSearch(errors, onPick, { everyone = false } = {}) {
  const box = el("input", { type: "search", autocomplete: "off", attrs: { "aria-label": "Search users" } });
  const list = el("ul", { class: "choices", attrs: { role: "list", "aria-label": "Users" } });
  let timer;
  let asked = 0;
  const search = async () => {
    const query = box.value.trim();
    const mine = ++asked;
    if (!query) {
      replace(list);
      return;
    }
    const matches = await attempt(errors, async () =>
      call("search_users", { workspaceId: everyone ? "" : await activeWorkspace(), query }, "searching users"));
    if (matches === undefined || mine !== asked) return;
    const others = matches.filter((u) => u.userId !== session.selfUser);
    replace(list, ...others.map((u) => el("li", {},
      el("button", { type: "button", text: u.displayName || u.userId,
                     attrs: { "data-user": u.userId }, on: { click: () => onPick(u) } }),
      u.displayName && u.displayName !== u.userId ? el("span", { class: "user-id", text: ` ${u.userId}` }) : null)));
    if (!others.length) list.append(el("li", { class: "empty", text: "No user found." }));
  };
  box.addEventListener("input", () => {
    clearTimeout(timer);
    timer = setTimeout(search, kSearchDelayMs);
  });
  box.addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      clearTimeout(timer);
      search();
    }
  });
  return el("div", { class: "user-search" }, field("Search users", box), list);
}
