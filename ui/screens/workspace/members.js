// The workspace's members with their roles (`list_workspace_members`). Its managers change a role
// (`set_workspace_role`), remove a member (`remove_from_workspace`, then the member's devices taken out of
// the secure channels the server could not leave for them) and add one at once (`add_to_workspace`);
// whoever may invite invites a user (`invite_user_to_workspace`).
import { el, button, replace, counted } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../../lib/calls.js";
import { openDialog, confirmDialog, field } from "../../lib/dialog.js";
import { learnName, refreshConversations } from "../../lib/session.js";
import { memberName, refreshWorkspaces } from "../../lib/workspaces.js";
import { manages, invitableRoles, kAssignableRoles, kOwnerRole, roleLabel } from "../../lib/workspace_rights.js";
import { offboardUser, offboardQuestion } from "../../lib/offboard.js";
import { userSearch } from "../../lib/user_search.js";
import { avatar } from "../../lib/avatar.js";
import { dateText } from "../../lib/time.js";
import { section } from "./parts.js";

/// A select of `roles` named `name`, on `current`.
export function roleSelect(name, roles, current) {
  return el("select", { attrs: { "aria-label": name } },
            roles.map((r) => el("option", { value: r.role, text: r.label, selected: r.role === current })));
}

export function membersSection(ws, { selfUser }) {
  const errors = errorRegion();
  const status = statusLine();
  const list = el("ul", { class: "rows", attrs: { role: "list", "aria-label": `Members of ${ws.name}` } });
  const offboarding = el("div", { class: "offboarding" });
  const managing = manages(ws);

  async function load() {
    // The listing brings the names the members go by in the workspace.
    const [members] = await Promise.all([
      attempt(errors, () => call("list_workspace_members", { workspaceId: ws.id }, "listing the members")),
      refreshConversations().catch((e) => console.error(`conversations: ${e}`))]);
    if (members === undefined) return;
    replace(list, ...members.map(row));
  }
  function row(m) {
    const name = memberName(m.userId, ws.id);
    const changeable = managing && m.role !== kOwnerRole;
    let roles = null;
    if (changeable) {
      roles = roleSelect(`Role of ${name}`, kAssignableRoles, m.role);
      roles.addEventListener("change", async () => {
        const done = await attempt(errors, () => call("set_workspace_role", { workspaceId: ws.id, userId: m.userId,
                                                                              role: roles.value }, "changing the role"));
        if (done === undefined) {
          roles.value = m.role;
          return;
        }
        status.say(`${name} is now ${roleLabel(roles.value).toLowerCase()}.`);
        if (m.userId === selfUser) refreshWorkspaces().catch((e) => console.error(`workspaces: ${e}`));
        load();
      });
    }
    const joined = dateText(m.joinedAt);
    return el("li", {},
              avatar(m.userId, name, { size: "small" }), el("span", { class: "row-title", text: name }),
              m.userId !== name ? el("span", { class: "user-id", text: ` ${m.userId}` }) : null,
              el("span", { class: "note", text: ` ${roleLabel(m.role)}${joined ? ` · joined ${joined}` : ""}` }),
              changeable ? el("span", { class: "actions" }, roles,
                              m.userId !== selfUser ? button("Remove", () => remove(m.userId, name), { name: `Remove ${name}` }) : null)
                         : null);
  }
  function remove(userId, name) {
    confirmDialog(`Remove ${name}`, `Take ${name} out of ${ws.name}? They leave its open channels at once.`,
                  "Remove from the workspace", async () => {
      const summary = await attempt(errors, () => call("remove_from_workspace", { workspaceId: ws.id, userId },
                                                       "removing the member"));
      if (summary === undefined) return;
      status.say(`${name} left ${ws.name}: ${counted(summary.channelsLeft, "open channel")} left; ` +
                 `${counted(summary.securePending, "secure channel")} still holding their devices; ` +
                 `${counted(summary.channelsOwned, "channel")} they own.`);
      replace(offboarding, summary.securePending > 0
        ? button(`Offboard ${name}`, () => confirmDialog(...offboardQuestion(name),
            async () => status.say(await offboardUser(userId, { workspaceId: ws.id })))) : null);
      load();
    });
  }


  load();
  const mayInvite = invitableRoles(ws).length > 0;
  return section("Members",
                 el("div", { class: "actions" },
                    mayInvite ? button("Invite a user", () => inviteDialog(ws, status)) : null,
                    managing ? button("Add a member", () => addDialog(ws, status, load)) : null),
                 status.node, offboarding, errors.node, list);
}

// Dialog "Invite a user": the role and a message, then the user, found among everyone registered.
function inviteDialog(ws, status) {
  const errors = errorRegion();
  const role = roleSelect("Invite as", invitableRoles(ws), "member");
  const message = el("input", { type: "text", attrs: { "aria-label": "Message" } });
  const dialog = openDialog("Invite a user", field("Invite as", role), field("Message", message),
    userSearch(errors, async (user) => {
      const id = await attempt(errors, () => call("invite_user_to_workspace", {
        workspaceId: ws.id, userId: user.userId, role: role.value, message: message.value.trim() }, "inviting"));
      if (id === undefined) return;
      learnName(user.userId, user.displayName);
      dialog.close();
      status.say(`${user.displayName || user.userId} is invited to ${ws.name}.`);
    }, { everyone: true }), errors.node);
}

// Dialog "Add a member": the role, then the user, who is a member at once.
function addDialog(ws, status, reload) {
  const errors = errorRegion();
  const role = roleSelect("Add as", kAssignableRoles, "member");
  const dialog = openDialog("Add a member", field("Add as", role),
    userSearch(errors, async (user) => {
      const done = await attempt(errors, () => call("add_to_workspace", {
        workspaceId: ws.id, userId: user.userId, role: role.value }, "adding the member"));
      if (done === undefined) return;
      learnName(user.userId, user.displayName);
      dialog.close();
      status.say(`${user.displayName || user.userId} is a member of ${ws.name}.`);
      reload();
    }, { everyone: true }), errors.node);
}
