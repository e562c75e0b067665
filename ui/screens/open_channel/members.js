// The members of an open channel (dialog "Members"): each with their role, and what the person's role
// allows on them: a role given and ownership handed over (the owner and channel admins; the owner alone
// hands over), muted and unmuted, blocked, removed (moderators too); members added and the blocked
// unblocked. The server decides, and its refusal is shown in its words.
import { el, button } from "../../lib/dom.js";
import { call, errorRegion, statusLine, attempt } from "../../lib/calls.js";
import { openDialog, confirmDialog } from "../../lib/dialog.js";
import { choice } from "../../lib/form.js";
import { session, nameOf, learnName } from "../../lib/session.js";
import { userSearch } from "../../lib/user_search.js";
import { avatar } from "../../lib/avatar.js";
import { channelRole, roleLabel, rightsIn, freshMeta, kChannelRoles } from "./roles.js";

/// How long a mute lasts, in seconds.
export const kMuteTimes = [[3600, "One hour"], [86400, "One day"], [604800, "One week"]];

/// Opens the members of `conv`; `onChanged()` after each change the server took.
export async function channelMembers(conv, { onChanged }) {
  const errors = errorRegion();
  const status = statusLine();
  const list = el("ul", { class: "members", attrs: { "aria-label": "Channel members" } });
  const blocked = el("ul", { class: "members", attrs: { "aria-label": "Blocked" } });
  const blockedSection = el("section", { class: "settings-section", attrs: { "aria-label": "Blocked" } }, el("h3", { text: "Blocked" }), blocked);
  const addButton = button("Add member", () => addMember());
  openDialog("Members", errors.node, status.node, addButton, list, blockedSection);

  async function act(command, args, label, done) {
    status.say("");
    const answer = await attempt(errors, () => call(command, { conv, ...args }, label));
    if (answer === undefined) return undefined;
    status.say(done);
    onChanged();
    await fill();
    return answer;
  }
  async function fill() {
    const meta = (await attempt(errors, () => freshMeta(conv))) || session.metas.get(conv) || {};
    const rights = rightsIn(meta);
    addButton.hidden = !rights.moderate;
    blockedSection.hidden = !rights.moderate;
    list.replaceChildren(...(meta.memberUsers || []).map((user) => memberEntry(meta, rights, user)));
    if (rights.moderate) {
      const ids = await attempt(errors, () => call("list_blocked_open_members", { conv }, "reading who is blocked"));
      blocked.replaceChildren(...(ids || []).map((user) => el("li", {}, el("span", { text: nameOf(user) }), " ",
        button("Unblock", () => act("unblock_open_member", { userId: user }, "unblocking", `${nameOf(user)} is unblocked.`),
               { name: `Unblock ${nameOf(user)}` }))));
      if (!blocked.children.length) blocked.append(el("li", { text: "Nobody is blocked." }));
    }
  }
  function memberEntry(meta, rights, user) {
    const name = nameOf(user);
    const role = channelRole(meta, user);
    const self = user === session.selfUser;
    const controls = [];
    // Nobody changes the owner, and nobody acts on themselves here.
    if (!self && role !== "owner") {
      if (rights.manage) {
        const pick = choice(`Role of ${name}`, kChannelRoles.map((r) => [r.role, r.label]));
        pick.value = role;
        controls.push(pick, button("Set role", () => act("set_channel_role", { userId: user, role: pick.value }, "setting the role",
                                                         `${name} is now ${roleLabel(pick.value).toLowerCase()}.`),
                                   { name: `Set role of ${name}` }));
      }
      if (rights.own) {
        controls.push(button("Make owner", () => confirmDialog(`Make ${name} the owner`,
          `Hand the channel over to ${name}? You stay a channel admin.`, "Make owner",
          () => act("transfer_channel_ownership", { userId: user, retainRole: "admin" }, "handing the channel over",
                    `${name} owns the channel now.`)), { name: `Make owner: ${name}` }));
      }
      if (rights.moderate) {
        const length = choice(`How long ${name} is muted`, kMuteTimes);
        controls.push(length,
          button("Mute", () => act("mute_member", { userId: user, durationSecs: Number(length.value), reason: "" }, "muting",
                                   `${name} is muted.`), { name: `Mute ${name}` }),
          button("Unmute", () => act("unmute_member", { userId: user }, "unmuting", `${name} is no longer muted.`),
                 { name: `Unmute ${name}` }),
          button("Block", () => confirmDialog(`Block ${name}`, `Block ${name}? They leave the channel and cannot come back until unblocked.`,
                                              "Block", () => act("block_open_member", { userId: user }, "blocking", `${name} is blocked.`)),
                 { name: `Block ${name}` }),
          button("Remove", () => confirmDialog(`Remove ${name}`, `Take ${name} out of the channel?`, "Remove",
                                               () => act("remove_open_member", { userId: user }, "removing", `${name} left the channel.`)),
                 { name: `Remove ${name}` }));
      }
    }
    return el("li", { class: "member", attrs: { "aria-label": name } },
              avatar(user, name, { size: "small" }), el("span", { class: "member-name", text: name }), " ",
              el("span", { class: "role", text: roleLabel(role) }), " ", ...controls);
  }
  function addMember() {
    const searchErrors = errorRegion();
    const dialog = openDialog("Add to the channel", userSearch(searchErrors, async (user) => {
      const done = await attempt(searchErrors, () => call("add_open_member", { conv, userId: user.userId }, "adding the member"));
      if (done === undefined) return;
      learnName(user.userId, user.displayName);
      dialog.close();
      status.say(`${user.displayName || user.userId} was added.`);
      onChanged();
      fill();
    }), searchErrors.node);
  }
  await fill();
}
