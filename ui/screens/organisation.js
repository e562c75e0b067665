// The organisation, for its administrators (region "Organisation"): its settings and the GIF service's key,
// its administrators, every user's devices with the actions on them, a user in detail, offboarding a user
// and purging their revoked devices, and every workspace of the organisation. The server decides each
// action; this screen is offered only to whom the core's answers name an administrator (mayAdministerOrg).
import { el, button, replace, counted } from "../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../lib/calls.js";
import { openDialog, confirmDialog, field } from "../lib/dialog.js";
import { onUiEvent } from "../lib/events.js";
import { takeOrgSettings } from "../lib/org_switches.js";
import { session, nameOf, learnName } from "../lib/session.js";
import { kOrgAdminRoles, kDeviceActions, roleLabel, kJoinPolicies } from "../lib/workspace_rights.js";
import { offboardUser, offboardQuestion } from "../lib/offboard.js";
import { userSearch } from "../lib/user_search.js";
import { dateText } from "../lib/time.js";

/// Whether the signed-in user administers the organisation: the role the conversation list gives
/// (`self_role`) names an administrator, or the organisation's own view of the user says so
/// (`get_org_user`, which answers only its administrators).
export async function mayAdministerOrg() {
  try {
    if (kOrgAdminRoles.includes(await call("self_role", {}, "reading your role"))) return true;
    const me = await call("get_org_user", { userId: session.selfUser }, "reading your role");
    return !!(me.stats && me.stats.isOrgAdmin);
  } catch {
    return false;
  }
}

function part(title, ...content) {
  return el("section", { class: "settings-section", attrs: { role: "region", "aria-label": title } },
            el("h3", { text: title }), ...content);
}

const kOrgSwitches = [
  ["giphyEnabled", "GIF search"], ["reportingEnabled", "Message reports"], ["linkPreviewsEnabled", "Link previews"],
  ["privatePresenceEnabled", "Private presence"], ["readReceiptsEnabled", "Read receipts"],
  ["typingIndicatorsEnabled", "Typing indicators"], ["messageBackupEnabled", "Message backup"],
  ["isReadOnly", "Read only"],
];

function settingsPart() {
  const errors = errorRegion();
  const status = statusLine();
  const boxes = kOrgSwitches.map(([key, label]) => ({ key, box: el("input", { type: "checkbox", attrs: { "aria-label": label } }), label }));
  const reason = el("input", { type: "text", attrs: { "aria-label": "Why it is read only" } });
  // What the number means, said beside it as it is typed: 0 is no limit.
  const retentionWords = el("p", { class: "note retention-words", attrs: { id: "retention-words" } });
  const retention = el("input", { type: "number", min: 0, max: 4294967295,
                                  attrs: { "aria-label": "Keep files for days", "aria-describedby": "retention-words" } });
  const sayRetention = () => {
    const days = Number(retention.value);
    retentionWords.textContent = retention.value === "" || !Number.isInteger(days) || days < 0 ? "0 keeps them without a limit."
      : days === 0 ? "0: the server keeps the files sent in conversations without a limit."
      : `The server keeps the files sent in conversations for ${counted(days, "day")}, then deletes them.`;
  };
  retention.addEventListener("input", sayRetention);
  const keyed = el("p", { class: "note" });
  const key = el("input", { type: "password", autocomplete: "off", attrs: { "aria-label": "GIF service key" } });
  function show(s) {
    for (const b of boxes) b.box.checked = !!s[b.key];
    reason.value = s.readOnlyReason || "";
    retention.value = s.blobRetentionDays;
    sayRetention();
    keyed.textContent = s.giphyKeyed ? "The server holds a key for the GIF service." : "The server holds no key for the GIF service.";
  }
  attempt(errors, () => call("get_org_settings", {}, "reading the organisation's settings")).then((s) => { if (s) show(s); });
  const off = onUiEvent("orgSettings", (e) => { if (node.isConnected) show(e.settings); else off(); });
  const save = async (e) => {
    e.preventDefault();
    const days = Number(retention.value);
    if (!Number.isInteger(days) || days < 0 || days > 4294967295) return errors.show("Files are kept a whole number of days (0 for no limit).");
    const args = { readOnlyReason: reason.value.trim(), blobRetentionDays: days };
    for (const b of boxes) args[b.key] = b.box.checked;
    const answer = await attempt(errors, () => call("set_org_settings", args, "saving the organisation's settings"));
    if (answer === undefined) return;
    show(answer);
    takeOrgSettings(answer);
    status.say("The organisation's settings are saved.");
  };
  const saveKey = async (e) => {
    e.preventDefault();
    const answer = await attempt(errors, () => call("set_giphy_key", { apiKey: key.value }, "saving the GIF service's key"));
    key.value = "";
    if (answer === undefined) return;
    show(answer);
    status.say(answer.giphyKeyed ? "The GIF service's key is saved." : "The GIF service's key is taken away.");
  };
  const node = part("Organisation settings",
                    el("form", { on: { submit: save } },
                       boxes.map((b) => el("label", { class: "field" }, b.box, el("span", { text: b.label }))),
                       field("Why it is read only", reason), field("Keep files for days", retention), retentionWords,
                       el("button", { type: "submit", text: "Save organisation settings" })),
                    el("form", { on: { submit: saveKey } }, keyed, field("GIF service key", key),
                       el("button", { type: "submit", text: "Save the GIF key" })),
                    status.node, errors.node);
  return node;
}

function adminsPart() {
  const errors = errorRegion();
  const status = statusLine();
  const list = el("ul", { class: "rows", attrs: { role: "list", "aria-label": "Administrators" } });
  async function load() {
    const admins = await attempt(errors, () => call("list_org_admins", {}, "listing the administrators"));
    if (admins === undefined) return;
    const seeded = new Set(admins.envSeededUserIds);
    replace(list, ...[...new Set(admins.userIds)].map((id) => el("li", {},
      el("span", { class: "row-title", text: nameOf(id) }),
      seeded.has(id) ? el("span", { class: "note", text: " named by the server's configuration" })
                     : button("Remove", () => grant(id, false), { name: `Remove ${nameOf(id)} as administrator` }))));
  }
  async function grant(userId, on) {
    const done = await attempt(errors, () => call("set_org_admin", { userId, grant: on }, "changing the administrators"));
    if (done === undefined) return false;
    status.say(on ? `${nameOf(userId)} administers the organisation.` : `${nameOf(userId)} no longer administers the organisation.`);
    load();
    return true;
  }
  load();
  return part("Administrators",
              button("Make an administrator", () => {
                const dialogErrors = errorRegion();
                const dialog = openDialog("Make an administrator", userSearch(dialogErrors, async (user) => {
                  learnName(user.userId, user.displayName);
                  if (await grant(user.userId, true)) dialog.close();
                }, { everyone: true }), dialogErrors.node);
              }),
              status.node, errors.node, list);
}

function deviceState(d) {
  return [d.platform, d.revoked ? "revoked" : d.approved ? "approved" : "waiting for approval",
          d.online ? "online" : d.lastSeenMs ? `last seen ${dateText(d.lastSeenMs)}` : null].filter(Boolean).join(" · ");
}

function devicesPart() {
  const errors = errorRegion();
  const status = statusLine();
  const list = el("ul", { class: "rows", attrs: { role: "list", "aria-label": "Users and their devices" } });
  async function act(work, said) {
    const done = await attempt(errors, work);
    if (done === undefined) return;
    status.say(typeof said === "function" ? said(done) : said);
    load();
  }
  async function load() {
    const users = await attempt(errors, () => call("list_org_devices", {}, "listing the devices"));
    if (users === undefined) return;
    replace(list, ...users.map((u) => {
      const who = nameOf(u.userId);
      const device = (d, word, action) => button(word, () => act(
        () => call("org_device_action", { deviceId: d.deviceId, action }, "acting on the device"),
        `${d.name || d.deviceId} of ${who}: ${action} done.`), { name: `${word} ${d.name || "device"} (${d.deviceId})` });
      return el("li", { class: "org-user" },
                el("span", { class: "row-title", text: who }),
                el("span", { class: "actions" },
                   button("Details", () => userDetails(u.userId), { name: `Details of ${who}` }),
                   u.userId !== session.selfUser
                     ? button("Offboard", () => confirmDialog(...offboardQuestion(who),
                       () => act(() => offboardUser(u.userId), (report) => report)), { name: `Offboard ${who}` }) : null,
                   u.devices.some((d) => d.revoked)
                     ? button("Purge revoked devices", () => confirmDialog(`Purge revoked devices of ${who}`,
                       `Take the revoked devices of ${who} out of their account for good?`, "Purge them", () => act(
                         () => call("purge_revoked_devices", { userId: u.userId }, "purging revoked devices"),
                         (n) => `${counted(n, "revoked device")} of ${who} purged.`)), { name: `Purge revoked devices of ${who}` })
                     : null),
                el("ul", { attrs: { role: "list", "aria-label": `Devices of ${who}` } }, u.devices.map((d) => el("li", {},
                  el("span", { text: `${d.name || d.deviceId} · ${deviceState(d)}` }), " ",
                  !d.approved && !d.revoked ? device(d, "Approve", kDeviceActions.approve) : null,
                  d.revoked ? device(d, "Restore", kDeviceActions.restore) : device(d, "Revoke", kDeviceActions.revoke)))));
    }));
    if (!users.length) list.append(el("li", { class: "empty", text: "No users." }));
  }
  load();
  return part("Users and devices", status.node, errors.node, list);
}

async function userDetails(userId) {
  const errors = errorRegion();
  const body = el("div", {}, el("p", { text: "Reading…" }));
  openDialog(`About ${nameOf(userId)}`, body, errors.node);
  const user = await attempt(errors, () => call("get_org_user", { userId }, "reading the user"));
  if (!user) return replace(body);
  const s = user.stats;
  const facts = [
    ["Name", user.displayName || nameOf(user.userId)],
    ["Devices", `${s.devicesTotal} (${s.devicesActive} active, ${s.devicesPending} waiting, ${s.devicesRevoked} revoked)`],
    ["First registered", dateText(s.firstRegisteredMs)], ["Last seen", s.online ? "online now" : dateText(s.lastSeenMs)],
    ["Workspaces", `${s.workspaces} (administers ${s.workspacesAdminOf})`],
    ["Conversations", `${s.secureConversations} secure, ${s.openChannels} open channels, owns ${s.channelsOwned}`],
    ["Open posts", `${s.openPosts}${s.lastPostMs ? `, the last ${dateText(s.lastPostMs)}` : ""}`],
    ["Pending invitations", String(s.pendingInvitations)], ["API credentials", String(s.apiCredentials)],
    ["Administers the organisation", s.isOrgAdmin ? (s.isEnvAdmin ? "yes, by the server's configuration" : "yes") : "no"],
  ];
  replace(body, el("dl", { class: "facts" }, facts.flatMap(([k, v]) => [el("dt", { text: k }), el("dd", { text: v || "—" })])),
          el("h3", { text: "Workspaces" }),
          el("ul", { attrs: { role: "list", "aria-label": "Their workspaces" } }, user.workspaces.map((w) => el("li", {
            text: `${w.name || w.slug}: ${roleLabel(w.role)}${w.archived ? ", archived" : ""} · ${w.channelCount} channels ` +
                  `(${w.secureCount} secure, owns ${w.ownedCount})` })),
            user.workspaces.length ? null : el("li", { class: "empty", text: "None." })));
}

function workspacesPart() {
  const errors = errorRegion();
  const list = el("ul", { class: "rows", attrs: { role: "list", "aria-label": "Workspaces of the organisation" } });
  attempt(errors, () => call("list_all_workspaces", {}, "listing the organisation's workspaces")).then((all) => {
    if (!all) return;
    const policy = (p) => (kJoinPolicies.find((x) => x.policy === p) || { label: p || "invitation only" }).label;
    replace(list, ...all.map((w) => el("li", {},
      el("span", { class: "row-title", text: `${w.icon ? `${w.icon} ` : ""}${w.name || w.slug}` }),
      el("span", { class: "note", text: ` ${w.slug} · ${counted(w.memberCount, "member")}${w.archived ? " · archived" : ""} · ${policy(w.joinPolicy)}` }))));
    if (!all.length) list.append(el("li", { class: "empty", text: "No workspaces." }));
  });
  return part("Workspaces of the organisation", errors.node, list);
}

export function organisationView() {
  return el("section", { class: "settings organisation", attrs: { role: "region", "aria-label": "Organisation" } },
            el("h2", { text: "Organisation" }), settingsPart(), adminsPart(), devicesPart(), workspacesPart());
}
