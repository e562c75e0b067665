// What a conversation holds beside its messages' text: polls, notes, artifacts and meetings, each drawn
// in the message that carries it (polls.js, notes.js, artifacts.js, meetings.js) from the fold of their
// events (content.js); action messages ("/me …"); and the conversation's plugins (plugins.js). The
// conversation's screen reaches all of it through the object conversationExtras answers: the way to dialog
// "Add to the conversation", what a message's article shows of its content, which messages
// change something and are not drawn as messages of their own, and the composer's actions.
import { el, button } from "../../lib/dom.js";
import { call, attempt } from "../../lib/calls.js";
import { openDialog } from "../../lib/dialog.js";
import { onUiEvent } from "../../lib/events.js";
import { session } from "../../lib/session.js";
import { pluginOn } from "../../lib/user_settings.js";
import { gateUsers } from "../../lib/trust_state.js";
import { refreshWorkspaces, onWorkspaces } from "../../lib/workspaces.js";
import { contentEvent, opens, onlyChanges } from "../../lib/carried.js";
import { contentOf } from "./content.js";
import { newPollDialog, pollCard } from "./polls.js";
import { newNoteDialog, noteCard, writersOf, writingOf, kNotesPlugin } from "./notes.js";
import { publishDialog, artifactCard } from "./artifacts.js";
import { actionOf, meetingOf, meetingCard, meetingDialog } from "./meetings.js";
import { pluginsDialog, refusalWords } from "./plugins.js";

/// What dialog "Add to the conversation" offers, each with the plugin it needs (null: none).
const kAdditions = [
  ["New poll", "polls", newPollDialog],
  ["New note", "notes", newNoteDialog],
  ["Publish an artifact", "artifacts", publishDialog],
  ["Share a meeting", "jitsi", meetingDialog],
];

/// The most other members a plugin's signal is sent to, one by one.
export const kMaxSignalled = 25;
/// The plugins whose use the core decides for a conversation, by the family of what they carry.
const kScopedPlugins = { poll: "polls", note: "notes", artifact: "artifacts", meeting: "jitsi" };
/// The least time between two readings of the workspaces' plugins that a message of a plugin taken for
/// off asks for.
const kRecheckEveryMs = 10000;

/// The extras of `conv`, over its `timeline`, its `errors` region and its `trust` panel.
export function conversationExtras(conv, { timeline, errors, trust }) {
  const content = contentOf(conv);
  const writers = writersOf();
  let posted = 0;

  /// Sends `command`; once it answers a message id, `fields` (the carried content, as the core writes it)
  /// are what one's own message holds: folded at once, and shown in the timeline when `shown`. A change
  /// the send gate holds back is offered again from its banner.
  async function post(command, args, label, fields = null, { shown = false } = {}) {
    const record = { sender: session.deviceId, senderUser: session.selfUser, body: "", sentAt: Date.now(), unverified: false, ...fields };
    const localId = shown ? `pending:extra:${++posted}` : null;
    if (shown) timeline.showPending({ ...record, id: localId });
    try {
      const id = await call(command, args, label);
      trust.gateOpened();
      if (fields && typeof id === "string") content.take({ ...record, id });
      if (shown) timeline.settle(localId, id, { anew: true });
      return id ?? true;
    } catch (error) {
      if (shown) {
        timeline.forget(localId);
        timeline.render(true);
      }
      const users = gateUsers(error);
      if (users) throw await trust.gateClosed(users, () => attempt(errors, () => post(command, args, label, fields, { shown })));
      throw refusalWords(error);
    }
  }
  /// Tells the other members `payload` from the plugin `pluginId` (one signal to each, so none in a
  /// conversation of more than kMaxSignalled others); a signal that does not go is no failure.
  function signal(pluginId, payload) {
    const meta = session.metas.get(conv);
    const others = ((meta && meta.memberUsers) || []).filter((u) => u !== session.selfUser);
    if (others.length > kMaxSignalled) return;
    for (const toUser of others) {
      call("send_plugin_signal", { conv, pluginId, toUser, payload }, "telling the others")
        .catch((error) => console.error(`plugin signal: ${error}`));
    }
  }
  // The cards in the page, each drawn again when what the conversation offers changes.
  const cards = new Map();
  /// Keeps `node` up to date with what `id` names while it is in the page.
  function keep(node, id, refresh) {
    cards.set(node, refresh);
    let shown = false;
    const off = content.listen(id, () => {
      if (node.isConnected) shown = true;
      else if (shown) {
        cards.delete(node);
        return off();
      }
      refresh();
    });
    content.load().catch(() => {});
  }
  // What the core says of each plugin here (`plugin_scope`): whether it is usable, and whether the person
  // creates with it. Nothing is offered that the core would refuse: read when the conversation opens, when
  // the workspaces are read, when another member changes the channel's policy (a "membership" event
  // "plugin_policy:<id>"), when dialog "Add to the conversation" opens (the workspaces read first), and when
  // a message of a plugin taken for off arrives (its sender found it on: the workspace's plugins, which the
  // server tells no other member when they change, are read again). Until the first answer nothing is.
  const scopes = new Map();
  let reading = null;
  let lastRecheck = 0;
  async function readNow(workspaces) {
    if (workspaces) await refreshWorkspaces().catch((error) => console.error(`workspaces: ${error}`));
    const before = JSON.stringify([...scopes]);
    await Promise.all(Object.values(kScopedPlugins).map(async (pluginId) => {
      const scope = await call("plugin_scope", { pluginId, conv }, "reading what the conversation offers").catch(() => null);
      if (scope && typeof scope === "object") scopes.set(pluginId, { enabled: !!scope.enabled, allowed: !!scope.allowed });
    }));
    if (JSON.stringify([...scopes]) === before) return;
    for (const [node, refresh] of cards) if (node.isConnected) refresh();
  }
  /// Reads what the conversation offers (the workspaces first, with `workspaces`): a reading under way
  /// answers a plain one, and one that reads the workspaces follows it.
  function readScopes({ workspaces = false } = {}) {
    if (reading && !workspaces) return reading;
    const mine = (reading || Promise.resolve()).then(() => readNow(workspaces));
    reading = mine;
    mine.finally(() => { if (reading === mine) reading = null; });
    return mine;
  }
  const usable = (pluginId) => !!(scopes.get(pluginId) && scopes.get(pluginId).enabled);
  const creates = (pluginId) => usable(pluginId) && scopes.get(pluginId).allowed;
  /// A message carrying a plugin's content: when the plugin is taken for off here, its use is read again.
  function heard(record) {
    const found = contentEvent(record);
    const pluginId = found ? kScopedPlugins[found.family] : meetingOf(record) ? kScopedPlugins.meeting : null;
    if (!pluginId || !scopes.has(pluginId) || usable(pluginId) || Date.now() - lastRecheck < kRecheckEveryMs) return;
    lastRecheck = Date.now();
    readScopes({ workspaces: true });
  }
  readScopes();
  const offScopes = [
    onWorkspaces(() => readScopes()),
    onUiEvent("membership", (m) => {
      if (m.conversation === conv && String(m.action || "").startsWith("plugin_policy:")) readScopes();
    }),
  ];

  const ctx = { conv, content, writers, post, signal, keep, usable, known: (pluginId) => scopes.has(pluginId),
                act: (work) => attempt(errors, work) };

  const unsubscribe = onUiEvent("pluginSignal", (s) => {
    if (s.conversation !== conv || s.pluginId !== kNotesPlugin) return;
    const noteId = writingOf(s.payload);
    if (noteId) writers.heard(noteId, s.fromUser, () => content.notify(noteId));
  });

  async function addDialog() {
    await readScopes({ workspaces: true });
    const dialog = openDialog("Add to the conversation", el("div", { class: "action-list" },
      kAdditions.filter(([, plugin]) => pluginOn(plugin) && creates(plugin))
        .map(([label, , open]) => button(label, () => { dialog.close(); open(ctx); })),
      button("Plugins", () => { dialog.close(); pluginsDialog(conv, { changed: () => readScopes() }); })));
  }

  return {
    /// Opens dialog "Add to the conversation" (from the header's menu).
    open: () => addDialog(),
    /// What the article of `record` shows of its content, or null.
    content(record, openUrl) {
      content.take(record);
      heard(record);
      const meeting = meetingOf(record);
      if (meeting) return meetingCard(meeting, openUrl);
      const found = contentEvent(record);
      if (!found) return null;
      if (!opens(found)) return el("p", { class: "notice", text: "A poll, a note or an artifact this window cannot read" });
      if (found.family === "poll") return pollCard(record, ctx);
      if (found.family === "note") return noteCard(record, ctx);
      return artifactCard(record, ctx);
    },
    /// Whether `record` only changes a poll, a note or an artifact, shown in what it changes.
    quiet(record) {
      content.take(record);
      heard(record);
      return onlyChanges(record);
    },
    /// Sends `text` as an action when it is one ("/me waves"); answers null when it is not, else whether it went.
    async sendAction(text, replyTo) {
      const action = actionOf(text);
      if (action === null) return null;
      const done = await attempt(errors, () => post("send_action", { conv, body: action, replyTo: replyTo || null }, "sending",
                                                    { body: action, isAction: true, replyTo: replyTo || null }, { shown: true }));
      return done !== undefined;
    },
    close() {
      unsubscribe();
      for (const off of offScopes) off();
      content.close();
    },
  };
}
