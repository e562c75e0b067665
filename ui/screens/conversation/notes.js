// Notes in a conversation, written together: dialog "New note" (`create_note`), and a note as its message
// shows it: its title and its text, which whoever may edit it writes in place. What one writes leaves as
// insert and delete operations a moment after the typing stops (`note_ops`), every so often the whole
// text with its state (`note_snapshot`), and the others' operations come into the text as they arrive,
// the caret kept where it was. "Rename" sends the title with the text as it stands (`edit_note`); the
// creator and the moderators choose who may edit (`share_note`), hide or show it (`hide_note`) and remove
// it (`remove_note`). While one writes, the other members hear it as a signal of the notes plugin
// (`send_plugin_signal`), and the note says who is writing.
import { el, button, replace } from "../../lib/dom.js";
import { errorRegion, attempt } from "../../lib/calls.js";
import { openDialog, confirmDialog, field } from "../../lib/dialog.js";
import { nameOf, session } from "../../lib/session.js";
import { newSite, kMaxOpsPerMessage } from "./note_text.js";

/// How long after the last key the operations leave, and the longest they wait while one types on.
const kOpsDelayMs = 250;
const kOpsLongestWaitMs = 1000;
/// After how many operations since the last snapshot one's device sends a snapshot.
export const kSnapshotEveryOps = 200;
/// How often, at most, the others hear that one writes, and how long a writer stays named.
const kWritingSignalMs = 3000;
const kWriterShownMs = 6000;
/// The plugin whose signals say who writes.
export const kNotesPlugin = "notes";
/// Who may edit a new note, as offered: [edit scope, words].
export const kNoteScopes = [
  ["", "As the conversation decides"],
  ["everyone", "Every member"],
  ["creator", "Only its creator"],
];

/// This window's site in every note it writes to.
const site = newSite();

/// Opens dialog "New note".
export function newNoteDialog(ctx) {
  const errors = errorRegion();
  const title = el("input", { type: "text", maxLength: 200 });
  const body = el("textarea", { rows: 6 });
  const scope = el("select", { attrs: { "aria-label": "Who may edit" } }, kNoteScopes.map(([value, words]) => el("option", { value, text: words })));
  const dialog = openDialog("New note", field("Title", title), field("Text", body), field("Who may edit", scope), errors.node,
    button("Create note", async () => {
      if (!title.value.trim()) return errors.show("Give the note a title.");
      const done = await attempt(errors, () => ctx.post("create_note", { conv: ctx.conv, title: title.value, body: body.value, filesJson: "", edit: scope.value },
        "creating the note", { note: JSON.stringify({ t: "create", title: title.value.trim(), body: body.value, files: [], edit: scope.value }) },
        { shown: true }));
      if (done !== undefined) dialog.close();
    }));
  return dialog;
}

const filesJson = (note) => (note.files.length ? JSON.stringify(note.files) : "");

/// The writers of every note of a conversation, heard from the notes plugin's signals: note id → user → timer.
export function writersOf() {
  const writers = new Map();
  return {
    heard(noteId, user, changed) {
      if (!writers.has(noteId)) writers.set(noteId, new Map());
      const of = writers.get(noteId);
      clearTimeout(of.get(user));
      of.set(user, setTimeout(() => { of.delete(user); changed(); }, kWriterShownMs));
      changed();
    },
    of: (noteId) => [...(writers.get(noteId) || new Map()).keys()],
  };
}

/// The most lines of a note its card shows.
const kPreviewLines = 3;

/// Who may edit a note, in words, by its edit scope.
function editorsWords(scope) {
  if (scope === "everyone") return "Every member may edit it.";
  if (scope === "creator") return "Only its creator may edit it.";
  return "Who may edit it is the conversation's choice.";
}

/// The note opened by `record`, as its message shows it: a card of its title, its first lines and who
/// may edit it, which opens the note to read and write it in a dialog; kept up to date, the dialog too.
export function noteCard(record, ctx) {
  const id = record.id;
  const node = el("div", { class: "note-card", attrs: { role: "group" } });
  const heading = el("h4", { class: "note-title" });
  const preview = el("p", { class: "note-preview" });
  const editors = el("p", { class: "note" });
  const cardWriting = el("p", { class: "note", attrs: { role: "status" } });
  const hiddenLine = el("p", { class: "notice" });
  const open = button("Open", () => openEditor());
  const show = button("Show", () => hide(false));
  node.append(heading, hiddenLine, preview, editors, cardWriting, el("div", { class: "note-actions" }, open, show));

  // The editor, made once and kept up to date whether its dialog is open or not.
  const text = el("textarea", { rows: 12, class: "note-text", attrs: { spellcheck: "true" } });
  const writing = el("p", { class: "note", attrs: { role: "status" } });
  const errors = errorRegion();
  const manage = el("div", { class: "note-actions" },
    button("Rename", () => rename()),
    button("Who may edit", () => share()),
    button("Hide", () => hide(true)),
    button("Remove", () => remove()));
  let editor = null;  // the dialog while it is open
  function openEditor() {
    const note = noteOf();
    if (!note) return;
    editor = openDialog(`Note: ${note.title}`, text, writing, errors.node, manage);
    editor.node.classList.add("note-dialog");
    // What waits to be sent leaves as the dialog closes.
    editor.node.addEventListener("close", () => { editor = null; flush(); });
    text.focus();
  }

  let anchor = null;       // the character before the caret: {s, c}, or null at the start
  let queued = [];         // operations not sent yet
  let timer = 0;
  let longest = 0;         // the timer that sends what waits while one types on
  let sending = Promise.resolve();
  let lastSignal = 0;

  const noteOf = () => ctx.content.note(id);
  function visible(note) {
    return note.text.items.filter((item) => !item.del);
  }
  // The caret is kept by the character before it, which stays the same while others write elsewhere.
  function keepCaret() {
    const note = noteOf();
    if (!note) return;
    const at = Array.from(text.value.slice(0, text.selectionStart)).length;
    const item = visible(note)[at - 1];
    anchor = item ? { s: item.s, c: item.c } : null;
  }
  function caretIndex(note) {
    if (!anchor) return 0;
    const shown = visible(note);
    const at = shown.findIndex((item) => item.s === anchor.s && item.c === anchor.c);
    return at < 0 ? null : shown.slice(0, at + 1).map((item) => item.ch).join("").length;
  }
  function refresh() {
    const note = noteOf();
    if (!note) {
      heading.textContent = "A note";
      return;
    }
    const mine = note.creator === session.selfUser || ctx.content.moderates(session.selfUser);
    node.setAttribute("aria-label", `Note: ${note.title}`);
    heading.textContent = note.title;
    text.setAttribute("aria-label", `Text of ${note.title}`);
    open.setAttribute("aria-label", `Open the note ${note.title}`);
    if (editor) {
      editor.node.setAttribute("aria-label", `Note: ${note.title}`);
      editor.node.querySelector("h2").textContent = `Note: ${note.title}`;
    }
    if (note.removed) {
      if (editor) editor.close();
      replace(node, el("p", { class: "notice", text: `The note “${note.title}” was removed.` }));
      return;
    }
    hiddenLine.hidden = !note.hidden;
    hiddenLine.textContent = note.hidden ? `The note “${note.title}” is hidden.` : "";
    // Notes off here (the workspace's or the channel's choice): the core takes no change of a note, so
    // none is offered; the note still opens to be read.
    const on = ctx.usable("notes");
    show.hidden = !note.hidden || !mine || !on;
    open.hidden = note.hidden;
    preview.hidden = note.hidden;
    editors.hidden = note.hidden;
    if (note.hidden && editor) editor.close();
    const body = note.text.text();
    const lines = body.split("\n").filter((line) => line.trim());
    preview.textContent = lines.length ? lines.slice(0, kPreviewLines).join("\n") + (lines.length > kPreviewLines ? "\n…" : "") : "(empty)";
    editors.textContent = editorsWords(note.edit);
    for (const b of manage.querySelectorAll("button")) b.hidden = !on || (b.textContent !== "Rename" && !mine);
    const may = ctx.content.mayEdit(note) && on;
    text.readOnly = !may;
    manage.querySelector("button").hidden = !may;
    const wanted = note.text.text();
    if (text.value !== wanted) {
      const focused = document.activeElement === text;
      text.value = wanted;
      if (focused) {
        const at = caretIndex(note);
        if (at !== null) text.setSelectionRange(at, at);
      }
    }
    const writers = ctx.writers.of(id).filter((u) => u !== session.selfUser).map(nameOf);
    writing.textContent = writers.length ? `${writers.join(", ")} ${writers.length > 1 ? "are" : "is"} writing…` : "";
    cardWriting.textContent = writing.textContent;
  }

  // ---- one's own writing
  text.addEventListener("input", () => {
    const note = noteOf();
    if (!note || !ctx.content.mayEdit(note) || !ctx.usable("notes")) return;
    queued.push(...note.text.edit(text.value, site));
    keepCaret();
    clearTimeout(timer);
    timer = setTimeout(flush, kOpsDelayMs);
    if (!longest) longest = setTimeout(flush, kOpsLongestWaitMs);
    if (Date.now() - lastSignal > kWritingSignalMs) {
      lastSignal = Date.now();
      ctx.signal(kNotesPlugin, JSON.stringify({ writing: id }));
    }
  });
  for (const event of ["keyup", "click", "select", "focus"]) text.addEventListener(event, keepCaret);
  function flush() {
    clearTimeout(timer);
    clearTimeout(longest);
    longest = 0;
    sending = sending.then(async () => {
      const note = noteOf();
      while (note && queued.length) {
        const ops = queued.slice(0, kMaxOpsPerMessage);
        const sent = await attempt(errors, () => ctx.post("note_ops", { conv: ctx.conv, noteId: id, opsJson: JSON.stringify(ops), filesJson: filesJson(note) },
                                                          "saving the note"));
        if (sent === undefined) return;
        queued.splice(0, ops.length);
        note.ops += ops.length;
      }
      if (note && note.ops >= kSnapshotEveryOps) {
        const body = note.text.text();
        const sent = await attempt(errors, () => ctx.post("note_snapshot", { conv: ctx.conv, noteId: id, title: note.title, body, filesJson: filesJson(note),
                                                                            stateJson: JSON.stringify(note.text.state()) }, "saving the note"));
        if (sent !== undefined) note.ops = 0;
      }
      refresh();
    });
    return sending;
  }

  function rename() {
    const note = noteOf();
    if (!note) return;
    const dialogErrors = errorRegion();
    const title = el("input", { type: "text", maxLength: 200, value: note.title });
    const dialog = openDialog("Rename note", field("Title", title), dialogErrors.node, button("Rename", async () => {
      if (!title.value.trim()) return dialogErrors.show("Give the note a title.");
      await flush();
      const body = note.text.text();
      const done = await attempt(dialogErrors, () => ctx.post("edit_note", { conv: ctx.conv, noteId: id, title: title.value, body, filesJson: filesJson(note) },
        "renaming the note", { note: JSON.stringify({ t: "edit", note: id, title: title.value.trim(), body, files: note.files }) }));
      if (done !== undefined) dialog.close();
    }));
  }
  function share() {
    const note = noteOf();
    if (!note) return;
    const dialogErrors = errorRegion();
    const scope = el("select", { attrs: { "aria-label": "Who may edit" } }, kNoteScopes.map(([value, words]) => el("option", { value, text: words, selected: value === note.edit })));
    const dialog = openDialog("Who may edit", field("Who may edit", scope), dialogErrors.node, button("Save", async () => {
      const done = await attempt(dialogErrors, () => ctx.post("share_note", { conv: ctx.conv, noteId: id, edit: scope.value }, "sharing the note",
        { note: JSON.stringify({ t: "share", note: id, edit: scope.value }) }));
      if (done !== undefined) dialog.close();
    }));
  }
  function hide(hidden) {
    ctx.act(() => ctx.post("hide_note", { conv: ctx.conv, noteId: id, hidden }, hidden ? "hiding the note" : "showing the note",
                           { note: JSON.stringify({ t: "hide", note: id, hidden }) }));
  }
  function remove() {
    const note = noteOf();
    confirmDialog("Remove note", `Remove the note “${note ? note.title : ""}” for everyone in the conversation?`, "Remove for everyone",
                  () => ctx.act(() => ctx.post("remove_note", { conv: ctx.conv, noteId: id }, "removing the note",
                                               { note: JSON.stringify({ t: "remove", note: id }) })));
  }
  ctx.keep(node, id, refresh);
  refresh();
  return node;
}

/// Reads a notes plugin signal's payload: the id of the note its sender writes, or null.
export function writingOf(payload) {
  try {
    const p = JSON.parse(String(payload));
    return p && typeof p.writing === "string" ? p.writing : null;
  } catch {
    return null;
  }
}

