// The plugins of a conversation (notes, polls, artifacts, meetings), in dialog "Plugins": whether the
// person uses each (their own switch, which the settings document keeps: `set_plugin_enabled`), and, in a
// channel, for its owner, admins and moderators, the channel's policy of each: on or off, who creates with
// it and who edits what was made (`set_channel_plugin_policy`; the server's answer is what the channel then
// holds). Whether a workspace offers a plugin at all is its settings' (the workspace page).
import { el, button } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../../lib/calls.js";
import { openDialog, field } from "../../lib/dialog.js";
import { session, kindOf, refreshConversations } from "../../lib/session.js";
import { kWorkspacePlugins } from "../../lib/workspace_rights.js";
import { pluginOn, setPluginEnabled } from "../../lib/user_settings.js";
import { moderatesIn } from "./content.js";

/// Who creates with a plugin in a channel, and who edits what was made: [scope, words].
export const kCreateScopes = [["everyone", "Every member"], ["mods", "Moderators only"]];
export const kEditScopes = [["creator", "Its creator"], ["everyone", "Every member"], ["mods", "Its creator and the moderators"]];
/// The plugins whose channel policy says who edits.
const kEditedPlugins = new Set(["notes", "artifacts"]);

/// The refusals of plugin content, in words.
const kRefusals = {
  notes_disabled: "Notes are off in this conversation.",
  polls_disabled: "Polls are off in this conversation.",
  artifacts_disabled: "Artifacts are off in this conversation.",
  meetings_disabled: "Meetings are off in this conversation.",
  notes_mods_only: "Only the channel's moderators create notes here.",
  polls_mods_only: "Only the channel's moderators create polls here.",
  artifacts_mods_only: "Only the channel's moderators publish artifacts here.",
  meetings_mods_only: "Only the channel's moderators share meetings here.",
  poll_bad_question: "The question must have 1 to 300 characters.",
  poll_bad_options: "A poll has 2 to 10 options, each of 1 to 120 characters.",
  poll_bad_choice: "That vote does not fit the poll.",
  note_bad_title: "A note's title has 1 to 200 characters.",
  note_bad_body: "A note's text has at most 64000 characters.",
  artifact_bad_title: "An artifact's title has 1 to 200 characters.",
  artifact_bad_file: "An artifact is an HTML file, its name of at most 200 characters.",
  artifact_too_big: "An artifact's file is at most 2 MiB.",
  artifact_bad_note: "What changed is said in at most 200 characters.",
};

/// A refusal of the core in words; any other text as it is.
export function refusalWords(error) {
  const text = String(error);
  return kRefusals[text] || text;
}

/// The channel's policy of `pluginId` as the core holds it; a channel without one is open to everyone.
function policyOf(conv, pluginId) {
  const meta = session.metas.get(conv);
  const found = meta && (meta.pluginPolicies || []).find((p) => p.pluginId === pluginId);
  return found || { pluginId, enabled: true, createScope: "everyone", editScope: "creator" };
}

function select(choices, value, name) {
  return el("select", { attrs: { "aria-label": name } },
            choices.map(([v, words]) => el("option", { value: v, text: words, selected: v === value })));
}

/// Opens dialog "Plugins" for `conv`; `changed()` once a switch changed what the conversation offers.
export function pluginsDialog(conv, { changed } = {}) {
  const errors = errorRegion();
  const status = statusLine();
  const channel = ["ch", "open"].includes(kindOf(conv));
  const mine = el("fieldset", {}, el("legend", { text: "What you use" }),
    kWorkspacePlugins.map((p) => {
      const box = el("input", { type: "checkbox", checked: pluginOn(p.id) });
      box.addEventListener("change", async () => {
        const done = await attempt(errors, async () => { await setPluginEnabled(p.id, box.checked); return true; });
        if (done === undefined) box.checked = !box.checked;
        else status.say(`${p.label} are ${box.checked ? "on" : "off"} for you.`);
        if (changed) changed();
      });
      return el("label", { class: "field" }, box, ` Use ${p.label.toLowerCase()}`);
    }));
  const policies = channel && moderatesIn(conv, session.selfUser) ? kWorkspacePlugins.map((p) => {
    const now = policyOf(conv, p.id);
    const on = el("input", { type: "checkbox", checked: now.enabled });
    const create = select(kCreateScopes, now.createScope === "mods" ? "mods" : "everyone", `Who creates ${p.label.toLowerCase()}`);
    const edit = kEditedPlugins.has(p.id) ? select(kEditScopes, now.editScope, `Who edits ${p.label.toLowerCase()}`) : null;
    return el("fieldset", {}, el("legend", { text: p.label }),
      el("label", { class: "field" }, on, ` ${p.label} on in this channel`),
      field("Who creates", create), edit ? field("Who edits", edit) : null,
      button("Save", async () => {
        const done = await attempt(errors, () => call("set_channel_plugin_policy", {
          conv, pluginId: p.id, enabled: on.checked, createScope: create.value, editScope: edit ? edit.value : now.editScope || "creator" },
          "setting the channel's plugin"));
        if (done === undefined) return;
        status.say(`The channel's ${p.label.toLowerCase()} are set.`);
        await refreshConversations().catch((e) => console.error(`conversations: ${e}`));
        if (changed) changed();
      }, { name: `Save the channel's ${p.label.toLowerCase()}` }));
  }) : null;
  return openDialog("Plugins", errors.node, status.node, mine,
                    policies ? el("section", { attrs: { "aria-label": "The channel's plugins" } },
                                  el("h3", { text: "The channel's plugins" }), policies) : null);
}
