// The workspace's directory (`list_workspace_directory`): its members with their profiles, as the server
// shows them to the person. Whom the server lets manage it (its `canManage`) hides or shows an entry
// (`set_directory_hidden`).
import { el, button, replace } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../../lib/calls.js";
import { nameOf } from "../../lib/session.js";
import { roleLabel } from "../../lib/workspace_rights.js";
import { section } from "./parts.js";

/// What a profile says of its holder, in one line: title, status, time zone and, where shown, phone.
export function profileLine(profile) {
  if (!profile) return "";
  const status = [profile.statusEmoji, profile.statusText].filter(Boolean).join(" ");
  return [profile.title, status, profile.timezone, profile.contactVisible ? profile.phone : ""].filter(Boolean).join(" · ");
}

export function directorySection(ws) {
  const errors = errorRegion();
  const status = statusLine();
  const about = el("p", { class: "note" });
  const list = el("ul", { class: "rows", attrs: { role: "list", "aria-label": `Directory of ${ws.name}` } });

  async function load() {
    const directory = await attempt(errors, () => call("list_workspace_directory", { workspaceId: ws.id },
                                                       "reading the directory"));
    if (directory === undefined) return;
    about.textContent = directory.restrictsOptOut ? "Members of this workspace cannot leave its directory." : "";
    replace(list, ...directory.entries.map((e) => {
      const name = e.displayName || nameOf(e.userId);
      const marks = [e.hiddenByAdmin ? "hidden by an administrator" : null, e.optedOut ? "left the directory" : null]
        .filter(Boolean).join(", ");
      const line = profileLine(e.profile);
      return el("li", {},
                el("span", { class: "row-title", text: name }),
                el("span", { class: "note", text: ` ${roleLabel(e.role)}${marks ? ` · ${marks}` : ""}` }),
                line ? el("p", { class: "profile-line", text: line }) : null,
                directory.canManage
                  ? el("span", { class: "actions" },
                       button(e.hiddenByAdmin ? "Show" : "Hide", () => hide(e.userId, name, !e.hiddenByAdmin),
                              { name: `${e.hiddenByAdmin ? "Show" : "Hide"} ${name} in the directory` }))
                  : null);
    }));
    if (!directory.entries.length) list.append(el("li", { class: "empty", text: "Nobody is listed." }));
  }
  async function hide(userId, name, hidden) {
    const done = await attempt(errors, () => call("set_directory_hidden", { workspaceId: ws.id, userId, hidden },
                                                  hidden ? "hiding the entry" : "showing the entry"));
    if (done === undefined) return;
    status.say(hidden ? `${name} is hidden in the directory.` : `${name} is shown in the directory again.`);
    load();
  }
  load();
  return section("Directory", about, status.node, errors.node, list);
}
