// The settings of an open channel (dialog "Channel settings"), offered to its owner and channel admins:
// who posts (mode), slow mode, admission, auto-join, archiving, focus mode, the public view, the
// decorations it allows and its decoration script, and moving it (into another workspace, or merged into
// another channel). Each section says what the server did, or its refusal in its words. It has no
// disappearing-message timer: the core keeps one for end-to-end encrypted conversations only.
import { el, button } from "../../lib/dom.js";
import { call, errorRegion, statusLine, attempt } from "../../lib/calls.js";
import { openDialog, confirmDialog } from "../../lib/dialog.js";
import { section, checkbox, choice } from "../../lib/form.js";
import { session, refreshConversations } from "../../lib/session.js";
import { freshMeta, rightsIn } from "./roles.js";
import { kDecorationKinds } from "./decorations.js";

/// Who may join the channel (its admission), in the server's words.
export const kAdmissions = [["open", "Anyone in the workspace joins at once"], ["request", "People ask; admins decide"],
                            ["invite", "Only people added"]];

/// A decoration script's refusal in words, by the check's code the server answers; any other text as it is.
export const kScriptRefusals = {
  too_large: "The script is too large: at most 16384 bytes.",
  bad_json: "The script is not a script: it must be JSON, {\"version\": 1, \"rules\": [...]}.",
  bad_version: "The script's version is not one this channel reads (version 1).",
  too_many_rules: "The script has too many rules: at most 32.",
  bad_rule: "A rule of the script is not valid: each rule applies 1 to 8 decorations of the decorations' own words, and a condition holds 1 to 64 characters.",
};

/// Opens the settings of `conv`; `onChanged()` after each change the server took.
export async function channelSettings(conv, { onChanged }) {
  const errors = errorRegion();
  const status = statusLine();
  const dialog = openDialog("Channel settings", errors.node, status.node);
  const meta = (await attempt(errors, () => freshMeta(conv))) || session.metas.get(conv) || {};
  const rights = rightsIn(meta);

  /// Runs `command` with `args`; says `done` once the server took it.
  async function change(command, args, label, done) {
    status.say("");
    const answer = await attempt(errors, () => call(command, { conv, ...args }, label));
    if (answer === undefined) return undefined;
    status.say(done);
    onChanged();
    return answer;
  }

  // Who posts.
  const modsOnly = checkbox("Only moderators post");
  const threadOnly = checkbox("Replies in threads only");
  modsOnly.input.checked = !!meta.modsOnly;
  threadOnly.input.checked = !!meta.threadOnly;
  const posting = section("Posting", modsOnly.node, threadOnly.node,
    button("Save posting rules", () => change("set_channel_mode",
      { modsOnly: modsOnly.input.checked, threadOnly: threadOnly.input.checked, meetingGated: !!meta.meetingGated },
      "setting who posts", "The posting rules are saved.")));

  const slow = el("input", { type: "number", min: 0, max: 86400, value: String(meta.slowModeSecs || 0),
                             attrs: { "aria-label": "Seconds between two messages of a member" } });
  const slowMode = section("Slow mode", el("label", { class: "field" }, el("span", { text: "Seconds between two messages of a member (0: off)" }), slow),
    button("Set slow mode", () => {
      const secs = Number(slow.value);
      if (!Number.isInteger(secs) || secs < 0) {
        errors.show("Enter a whole number of seconds, 0 to turn slow mode off.");
        return;
      }
      change("set_channel_slow_mode", { slowModeSecs: secs }, "setting slow mode",
             secs ? `Slow mode is on: one message every ${secs} seconds.` : "Slow mode is off.");
    }));

  // Who joins.
  const admission = choice("Who may join", kAdmissions);
  admission.value = kAdmissions.some(([v]) => v === meta.admission) ? meta.admission : "open";
  const joining = section("Joining", admission,
    button("Save who may join", () => change("set_open_channel_admission", { admission: admission.value }, "setting who may join",
                                             "Who may join is saved.")),
    button("Auto-join on", () => change("set_open_channel_auto_join", { autoJoin: true }, "setting auto-join",
                                        "New members of the workspace join it.")),
    button("Auto-join off", () => change("set_open_channel_auto_join", { autoJoin: false }, "setting auto-join",
                                         "New members of the workspace no longer join it.")));

  const archived = checkbox("Archived");
  archived.input.checked = !!meta.archived;
  archived.input.addEventListener("change", () => change("set_open_channel_archived", { archived: archived.input.checked },
    "archiving", archived.input.checked ? "The channel is archived." : "The channel is in use again."));
  const focus = checkbox("Focus mode");
  focus.input.checked = !!meta.focusMode;
  focus.input.addEventListener("change", () => change("set_focus_mode", { focusMode: focus.input.checked }, "setting focus mode",
    focus.input.checked ? "Focus mode is on." : "Focus mode is off."));

  // The public view: a token others open without joining.
  const publicView = checkbox("Public view");
  const token = el("p", { class: "note token" });
  const shown = (view) => {
    if (!Array.isArray(view)) return;
    publicView.input.checked = !!view[0];
    token.textContent = view[0] && view[1] ? `Token: ${view[1]}` : "";
  };
  publicView.input.addEventListener("change", async () => {
    shown(await change("set_public_view", { enabled: publicView.input.checked }, "setting the public view",
                       publicView.input.checked ? "The public view is on." : "The public view is off."));
  });
  attempt(null, () => call("get_public_view", { conv }, "reading the public view")).then(shown);

  // Decorations: the kinds allowed, and the script that chooses them.
  const kinds = kDecorationKinds.map(([kind, words]) => {
    const box = checkbox(words);
    box.input.checked = (meta.decorationsEnabled || []).includes(kind);
    return { kind, box };
  });
  const script = el("textarea", { rows: 5, class: "script", value: meta.decorationScript || "",
                                  attrs: { "aria-label": "Decoration script" } });
  const decorations = section("Decorations",
    el("div", { class: "choices-grid", attrs: { role: "group", "aria-label": "Decorations allowed" } }, kinds.map((k) => k.box.node)),
    button("Save decorations allowed", () => change("set_channel_decorations",
      { enabledKinds: kinds.filter((k) => k.box.input.checked).map((k) => k.kind) }, "setting the decorations",
      "The decorations allowed are saved.")),
    el("label", { class: "field" }, el("span", { text: "Decoration script (JSON)" }), script),
    button("Save script", async () => {
      status.say("");
      errors.clear();
      try {
        await call("set_channel_decoration_script", { conv, scriptJson: script.value }, "saving the script");
      } catch (error) {
        errors.show(kScriptRefusals[String(error)] || String(error));
        return;
      }
      status.say(script.value ? "The decoration script is saved." : "The channel has no decoration script now.");
      onChanged();
    }));

  // Moving the channel.
  const workspace = choice("Workspace", session.workspaces.filter((w) => w.id !== meta.workspaceId).map((w) => [w.id, w.name || w.id]));
  const policy = choice("Its members who are not in that workspace", [["invite", "Are invited to it"], ["drop", "Leave the channel"]]);
  const target = choice("Channel to merge into", []);
  attempt(null, () => call("list_open_channels", {}, "listing the open channels")).then((list) => {
    for (const c of (list || []).filter((c) => c.id !== conv)) target.append(el("option", { value: c.id, text: c.name || c.id }));
  });
  const moving = section("Move",
    workspace, policy,
    button("Move to workspace", () => {
      if (!workspace.value) return errors.show("Choose the workspace to move it to.");
      confirmDialog("Move channel", "Move the channel into that workspace?", "Move", async () => {
        const moved = await change("transfer_open_channel", { workspaceId: workspace.value, memberPolicy: policy.value },
                                   "moving the channel", "The channel moved.");
        if (moved !== undefined) {
          status.say(`The channel moved: ${moved[0].length} left, ${moved[1].length} invited.`);
          refreshConversations().catch((e) => console.error(`conversations: ${e}`));
        }
      });
    }),
    target,
    button("Merge into channel", () => {
      if (!target.value) return errors.show("Choose the channel to merge into.");
      confirmDialog("Merge channels", "Move every post and member of this channel into the one chosen?", "Merge", async () => {
        const merged = await change("merge_channels", { toConv: target.value, name: "", note: "" }, "merging the channels",
                                    "The channels are merged.");
        if (merged !== undefined) status.say(`Merged into ${merged[0]}: ${merged[1]} posts moved, ${merged[2]} members added.`);
      });
    }));

  dialog.node.querySelector(".dialog-actions").before(
    posting, slowMode, joining, section("State", archived.node, focus.node), section("Public view", publicView.node, token),
    decorations, rights.own ? moving : null);
}
