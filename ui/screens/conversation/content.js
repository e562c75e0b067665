// What the polls, notes and artifacts of one conversation stand at. They live in the conversation's
// messages as events (a message's `poll`, `note` or `artifact` text, JSON tagged by "t"): the core checks
// and carries them and keeps no state of them, so the window folds them here. The first event of each
// names it by its message's id: a poll's "create", a note's "create", an artifact's "pub"; every later
// event names that id. The fold reads the whole conversation once (`messages`), the first time one of
// them is shown, and then takes each event as it comes (the "message" events, and one's own as sent).
//
// Who may do what (the window's rules, the same on every device, as the events carry no right of their
// own): a poll is closed by its creator or a moderator of the channel (its owner, admins and moderators);
// each voter's latest vote counts, none after the closing or after its closing time; a single-choice
// vote counts its first option. A note is edited as its edit scope says: "everyone", "creator" (its
// creator alone), or, when its events set none, the conversation's (`note_edit_scope`, where "mods" are
// the creator and the moderators); its creator and the moderators share, hide and remove it. An artifact
// is revised as `artifact_revise_scope` says (read the same way), hidden and removed by its publisher and
// the moderators. Events from anyone else are left out.
//
// Who acted is a record's sender as the core marks it: its device, and its user unless the record is
// unverified (the server's word for a device no attestation vouches for, or a revoked device). As in the
// core's rule of who may change a message, an unverified record acts only on what its own device made: it
// votes, closes, edits, shares, hides, removes and revises nothing else, and never as a moderator.
import { call } from "../../lib/calls.js";
import { onUiEvent } from "../../lib/events.js";
import { session, onSession } from "../../lib/session.js";
import { contentEvent, opens } from "../../lib/carried.js";
import { NoteText } from "./note_text.js";

/// The target an event that changes something names.
function targetOf({ family, event }) {
  return String(event[family] || "");
}

const kScopes = ["everyone", "creator", "mods"];

/// Whether `user` moderates the channel `conv`: its owner, one of its admins or of its moderators.
export function moderatesIn(conv, user) {
  const meta = session.metas.get(conv);
  if (!meta || !user) return false;
  return meta.ownerUserId === user || (meta.channelAdmins || []).includes(user) || (meta.moderators || []).includes(user);
}
const order = (a, b) => (a.at - b.at) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/// Who sent `record`: {user, device, unverified}.
const actorOf = (record) => ({ user: record.senderUser, device: record.sender, unverified: !!record.unverified });
/// Whether `action` comes from the author of what `made` made: the same device, or, both vouched for, the
/// same user.
function sameAuthor(made, action) {
  if (made.device && action.device === made.device) return true;
  if (made.unverified || action.unverified) return false;
  return !!made.user && action.user === made.user;
}

/// The fold of `conv`'s content events.
export function contentOf(conv) {
  const seen = new Set();        // ids of the records taken
  const polls = new Map();       // id → {record, event, changes: [{id, at, user, event}]}
  const notes = new Map();       // id → note state
  const artifacts = new Map();   // id → {record, event, changes}
  const early = new Map();       // id → changes that came before what they change
  const listeners = new Map();   // id → Set of functions
  const scopes = { notes: "creator", artifacts: "creator" };
  let loading = null;

  const moderates = (user) => moderatesIn(conv, user);
  /// Whether the actor `by` moderates here: never on an unverified record's word.
  const moderating = (by) => !by.unverified && moderates(by.user);
  /// Whether the actor `by` may act on what the actor `creator` made, under `scope`.
  function allowed(scope, by, creator) {
    if (sameAuthor(creator, by)) return true;
    if (by.unverified) return false;
    if (scope === "everyone") return true;
    if (scope === "mods") return moderating(by);
    return false;
  }
  /// Whether the actor `by` manages (closes, shares, hides, removes) what `creator` made.
  const manages = (by, creator) => sameAuthor(creator, by) || moderating(by);
  /// The signed-in person as an actor.
  const self = () => ({ user: session.selfUser, device: session.deviceId, unverified: false });
  function changed(id) {
    for (const listener of listeners.get(id) || []) {
      try {
        listener();
      } catch (error) {
        console.error(error);
      }
    }
  }

  // ---- notes, folded as their events come
  function openNote(record, event) {
    const note = { id: record.id, creator: record.senderUser, sender: actorOf(record), at: record.sentAt, title: String(event.title || ""),
                   files: Array.isArray(event.files) ? event.files : [], edit: kScopes.includes(event.edit) ? event.edit : "",
                   text: new NoteText(String(event.body || "")), hidden: false, removed: false, ops: 0 };
    notes.set(record.id, note);
    for (const change of early.get(record.id) || []) changeNote(note, change);
    early.delete(record.id);
  }
  function mayEdit(note, by) {
    return allowed(note.edit || scopes.notes, by, note.sender);
  }
  function changeNote(note, { sender: by, event }) {
    const manage = manages(by, note.sender);
    switch (event.t) {
      case "edit":
        if (!mayEdit(note, by)) return;
        note.title = String(event.title || note.title);
        if (Array.isArray(event.files)) note.files = event.files;
        if (typeof event.body === "string" && event.body !== note.text.text()) note.text.reset(event.body, note.text.clock() + 1);
        break;
      case "ops":
        if (!mayEdit(note, by) || !Array.isArray(event.ops)) return;
        for (const op of event.ops) note.text.apply(op);
        note.ops += event.ops.length;
        if (Array.isArray(event.files)) note.files = event.files;
        break;
      case "snap":
        if (!mayEdit(note, by)) return;
        note.title = String(event.title || note.title);
        if (Array.isArray(event.files)) note.files = event.files;
        if (note.text.snapshot(String(event.body || ""), event.runs, event.vec)) note.ops = 0;
        break;
      case "share":
        if (manage && (event.edit === "" || kScopes.includes(event.edit))) note.edit = event.edit;
        break;
      case "hide":
        if (manage) note.hidden = !!event.hidden;
        break;
      case "remove":
        if (manage) note.removed = true;
        break;
      default:
        return;
    }
  }

  /// Takes one record (a page's, a live event's, or one's own as sent).
  function take(record) {
    if (!record || typeof record.id !== "string" || record.id.startsWith("pending:") || seen.has(record.id)) return;
    const found = contentEvent(record);
    if (!found || !found.event) return;
    seen.add(record.id);
    const { family, event } = found;
    if (opens(found)) {
      if (family === "note") openNote(record, event);
      else (family === "poll" ? polls : artifacts).set(record.id, { record, event, changes: early.get(record.id) || [] });
      if (family !== "note") early.delete(record.id);
      changed(record.id);
      return;
    }
    const target = targetOf(found);
    const change = { id: record.id, at: Number(record.sentAt) || 0, user: record.senderUser, sender: actorOf(record), event };
    const into = family === "note" ? notes.get(target) : (family === "poll" ? polls : artifacts).get(target);
    if (!into) {
      if (!early.has(target)) early.set(target, []);
      early.get(target).push(change);
      return;
    }
    if (family === "note") changeNote(into, change);
    else into.changes.push(change);
    changed(target);
  }

  const everything = () => [...polls.keys(), ...notes.keys(), ...artifacts.keys()];
  /// Reads who edits notes and revises artifacts here, which the channel's policy says; answers whether
  /// that changed.
  async function readScopes() {
    const [noteScope, artifactScope] = await Promise.all([
      call("note_edit_scope", { conv }, "reading who edits notes").catch(() => "creator"),
      call("artifact_revise_scope", { conv }, "reading who revises artifacts").catch(() => "creator"),
    ]);
    const before = `${scopes.notes} ${scopes.artifacts}`;
    scopes.notes = kScopes.includes(noteScope) ? noteScope : "creator";
    scopes.artifacts = kScopes.includes(artifactScope) ? artifactScope : "creator";
    return `${scopes.notes} ${scopes.artifacts}` !== before;
  }
  const off = onUiEvent("message", (m) => { if (m.conversation === conv) take(m); });
  // The conversations read again (a channel's policy or its moderators may have changed): what each member
  // may do is decided anew.
  const offSession = onSession(() => {
    if (!loading) return;
    readScopes().then((moved) => { if (moved) for (const id of everything()) changed(id); })
      .catch((error) => console.error(`content: ${error}`));
  });

  return {
    take,
    /// Reads the conversation's events once; answers when they are all taken.
    load() {
      if (!loading) {
        loading = (async () => {
          const [all] = await Promise.all([call("messages", { conv }, "reading the polls and notes"), readScopes()]);
          for (const record of all || []) take(record);
          for (const id of everything()) changed(id);
        })();
        loading.catch((error) => { console.error(`content: ${error}`); loading = null; });
      }
      return loading;
    },
    /// Calls `listener()` whenever what `id` names changes; answers the way to stop.
    listen(id, listener) {
      if (!listeners.has(id)) listeners.set(id, new Set());
      listeners.get(id).add(listener);
      return () => listeners.get(id).delete(listener);
    },
    /// Tells the listeners of `id` that something beside its events changed (who writes a note).
    notify: changed,
    moderates,
    /// The poll `id` folded: {id, creator, question, options, multi, closesAt, closed, tally: [[users]], mine}.
    poll(id) {
      const p = polls.get(id);
      if (!p) return null;
      const { event, record } = p;
      const creator = actorOf(record);
      const options = Array.isArray(event.options) ? event.options.map(String) : [];
      const closesAt = Number.isSafeInteger(event.closes_at) ? event.closes_at : null;
      const votes = new Map();
      let closed = false;
      for (const change of [...p.changes].sort(order)) {
        if (change.event.t === "close" && manages(change.sender, creator)) closed = true;
        if (change.event.t !== "vote" || closed || (closesAt !== null && change.at >= closesAt)) continue;
        // A vote counts in its user's name, which only a vouched-for record gives.
        if (change.sender.unverified && !sameAuthor(creator, change.sender)) continue;
        let choice = Array.isArray(change.event.choice) ? change.event.choice.filter((i) => Number.isInteger(i) && i >= 0 && i < options.length) : [];
        if (!event.multi) choice = choice.slice(0, 1);
        votes.set(change.user, [...new Set(choice)]);
      }
      const tally = options.map(() => []);
      for (const [user, choice] of votes) for (const i of choice) tally[i].push(user);
      return { id, creator: record.senderUser, question: String(event.question || ""), options, multi: !!event.multi, closesAt,
               closed: closed || (closesAt !== null && Date.now() >= closesAt), tally, mine: votes.get(session.selfUser) || [],
               voters: votes.size };
    },
    /// The note `id`: {id, creator, title, text (a NoteText), files, edit, hidden, removed, ops}.
    note: (id) => notes.get(id) || null,
    /// Whether the signed-in person (or the actor `by`) may edit `note`.
    mayEdit: (note, by = self()) => mayEdit(note, by),
    /// The artifact `id` folded: {id, publisher, title, file, revisions: [{title, file, note, by, at}], hidden, removed}.
    artifact(id) {
      const a = artifacts.get(id);
      if (!a) return null;
      const { event, record } = a;
      const publisher = actorOf(record);
      const out = { id, publisher: record.senderUser, sender: publisher, at: record.sentAt, title: String(event.title || ""),
                    file: event.file || null, revisions: [], hidden: false, removed: false };
      for (const change of [...a.changes].sort(order)) {
        const manage = manages(change.sender, publisher);
        const e = change.event;
        if (e.t === "rev" && allowed(scopes.artifacts, change.sender, publisher)) {
          out.revisions.push({ title: String(e.title || ""), file: e.file || null, note: String(e.note || ""), by: change.user, at: change.at });
          out.title = String(e.title || out.title);
          out.file = e.file || out.file;
        } else if (e.t === "hide" && manage) out.hidden = !!e.hidden;
        else if (e.t === "remove" && manage) out.removed = true;
      }
      return out;
    },
    /// Whether the signed-in person (or the actor `by`) may revise `artifact`.
    mayRevise: (artifact, by = self()) => allowed(scopes.artifacts, by, artifact.sender),
    close() {
      off();
      offSession();
    },
  };
}
