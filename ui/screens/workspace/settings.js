// The workspace's settings. Every member sets how the workspace notifies them (`set_workspace_level`) and
// sees its plugins and custom emoji; its managers change its icon and switches (`set_workspace_settings`,
// always the whole set), its join rules (`set_workspace_join_rules`), its plugins (`set_workspace_plugin`)
// and emoji, and archive it or return it to use (`set_workspace_archived`).
import { el, button, replace } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../../lib/calls.js";
import { field } from "../../lib/dialog.js";
import { change } from "../../lib/settings_doc.js";
import { workspaceOf, refreshWorkspaces, workspaceLevelIn, isArchived, archiveKnown } from "../../lib/workspaces.js";
import { manages, kJoinPolicies, kWorkspacePlugins } from "../../lib/workspace_rights.js";
import { emojiPart } from "./emoji.js";
import { section, onSubmit } from "./parts.js";

/// The workspace's switches with their labels, in the order `set_workspace_settings` reads them.
const kSwitches = [
  ["restrictCreatePublic", "Only administrators create open channels"],
  ["restrictCreatePrivate", "Only administrators create private channels"],
  ["restrictInviteMember", "Only administrators invite members"],
  ["restrictInviteGuest", "Only administrators invite guests"],
  ["directoryEnabled", "The workspace has a directory"],
  ["restrictDirectoryOptOut", "Members cannot leave the directory"],
];
/// The notification levels a workspace can be given, "inherit" following the default of Settings.
const kLevels = [
  ["inherit", "As in Settings"], ["all", "All messages"], ["mentions", "Mentions only"], ["nothing", "Nothing"],
];

const checkbox = (label, checked) => {
  const box = el("input", { type: "checkbox", checked: !!checked, attrs: { "aria-label": label } });
  return { box, node: el("label", { class: "field" }, box, el("span", { text: label })) };
};

export function settingsSection(ws) {
  const errors = errorRegion();
  const status = statusLine();
  const managing = manages(ws);
  const current = () => workspaceOf(ws.id) || ws;
  const saved = async (what) => {
    status.say(what);
    await attempt(errors, () => refreshWorkspaces());
  };

  // ---- notifications, for everyone
  const level = el("select", { attrs: { "aria-label": `Notify me in ${ws.name} of` } },
                   kLevels.map(([value, text]) => el("option", { value, text })));
  attempt(null, () => call("export_user_settings", {}, "reading your settings")).then((doc) => {
    if (doc) level.value = workspaceLevelIn(doc, ws.id);
  });
  level.addEventListener("change", async () => {
    const done = await attempt(errors, () => change("set_workspace_level", { ws: ws.id, level: level.value },
                                                    "changing the workspace's notifications"));
    if (done !== undefined) status.say(`Notifications of ${ws.name}: ${kLevels.find(([v]) => v === level.value)[1].toLowerCase()}.`);
  });
  const parts = [field(`Notify me in ${ws.name} of`, level)];

  // ---- plugins: switched by the managers, listed for everyone else
  if (managing) {
    parts.push(el("fieldset", {}, el("legend", { text: "Plugins" }), kWorkspacePlugins.map((p) => {
      const { box, node } = checkbox(p.label, (ws.enabledPlugins || []).includes(p.id));
      box.addEventListener("change", async () => {
        const done = await attempt(errors, () => call("set_workspace_plugin", { workspaceId: ws.id, pluginId: p.id,
                                                                                enabled: box.checked }, "switching the plugin"));
        if (done === undefined) box.checked = !box.checked;
        else await saved(`${p.label} ${box.checked ? "on" : "off"} in ${ws.name}.`);
      });
      return node;
    })));
  } else {
    const on = kWorkspacePlugins.filter((p) => (ws.enabledPlugins || []).includes(p.id)).map((p) => p.label);
    parts.push(el("p", { text: `Plugins: ${on.length ? on.join(", ") : "none"}.` }));
  }
  parts.push(emojiPart(ws, { managing, status }));
  if (!managing) return section("Settings", status.node, errors.node, ...parts);

  // ---- the workspace's own settings, for its managers
  const icon = el("input", { type: "text", value: ws.icon || "", maxLength: 8, attrs: { "aria-label": "Icon" } });
  const switches = kSwitches.map(([key, label]) => ({ key, ...checkbox(label, ws[key]) }));
  const settingsForm = el("form", { on: onSubmit(async () => {
    const args = { workspaceId: ws.id, icon: icon.value.trim() };
    for (const s of switches) args[s.key] = s.box.checked;
    const done = await attempt(errors, () => call("set_workspace_settings", args, "saving the workspace's settings"));
    if (done !== undefined) await saved(`The settings of ${ws.name} are saved.`);
  }) }, el("h4", { text: "Workspace" }), el("p", { text: `Name: ${ws.name} · address: ${ws.slug}` }),
     field("Icon", icon), switches.map((s) => s.node), el("button", { type: "submit", text: "Save settings" }));

  const policy = el("select", { attrs: { "aria-label": "Who may join" } },
                    kJoinPolicies.map((p) => el("option", { value: p.policy, text: p.label, selected: p.policy === ws.joinPolicy })));
  const allUsers = checkbox("Every user of the organisation joins at once", ws.autoJoinAllUsers);
  const domains = el("input", { type: "text", value: (ws.autoJoinDomains || []).join(", "),
                                attrs: { "aria-label": "Domains whose users join at once" } });
  const rulesForm = el("form", { on: onSubmit(async () => {
    const list = domains.value.split(/[\s,]+/).filter(Boolean);
    const done = await attempt(errors, () => call("set_workspace_join_rules", {
      workspaceId: ws.id, autoJoinAllUsers: allUsers.box.checked, autoJoinDomains: list,
      autoJoinMode: current().autoJoinMode || "", joinPolicy: policy.value }, "saving the join rules"));
    if (done !== undefined) await saved(`The join rules of ${ws.name} are saved.`);
  }) }, el("h4", { text: "Joining" }), field("Who may join", policy), allUsers.node,
     field("Domains whose users join at once", domains), el("button", { type: "submit", text: "Save join rules" }));

  const archive = el("div", { class: "actions" });
  const archiveButtons = () => {
    const known = archiveKnown();
    const archived = isArchived(ws.id);
    const put = (to) => async () => {
      const done = await attempt(errors, () => call("set_workspace_archived", { workspaceId: ws.id, archived: to },
                                                    to ? "archiving the workspace" : "returning the workspace to use"));
      if (done === undefined) return;
      await saved(to ? `${ws.name} is archived.` : `${ws.name} is in use again.`);
      archiveButtons();
    };
    // Which workspaces are archived only the organisation's list says; without it both are offered.
    replace(archive, !known || !archived ? button("Archive the workspace", put(true)) : null,
            !known || archived ? button("Return the workspace to use", put(false)) : null,
            known ? el("span", { class: "note", text: archived ? " It is archived." : "" }) : null);
  };
  archiveButtons();

  return section("Settings", status.node, errors.node, ...parts, settingsForm, rulesForm,
                 el("h4", { text: "Archive" }), archive);
}
