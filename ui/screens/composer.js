// The composer: a plain-text textbox "Message" (Enter sends, Shift+Enter breaks the line, Up in an empty
// composer edits one's last message, Escape cancels a reply or an edit), the Send and Attach file buttons,
// the draft kept with its conversation (`save_draft`, `list_drafts`) and typing notices at most every
// kTypingEveryMs while typing.
import { el, button, replace } from "../lib/dom.js";
import { call } from "../lib/calls.js";
import { nameOf } from "../lib/session.js";

/// The least time between two typing notices.
export const kTypingEveryMs = 4000;
/// The pause after the last key before the draft is saved.
export const kDraftSaveDelayMs = 1000;

export function composer(conv, { errors, send, edit, attach, lastOwn }) {
  const text = el("textarea", { rows: 2, class: "composer-text", attrs: { "aria-label": "Message" } });
  const context = el("div", { class: "composer-context", hidden: true });
  const note = el("p", { class: "note", attrs: { "aria-live": "polite" } });
  // What goes with the words said (a button), after them and outside the announced text.
  const noteExtra = el("span", { class: "note-extra" });
  const picker = el("input", { type: "file", multiple: true, hidden: true, tabIndex: -1, attrs: { "aria-hidden": "true" } });
  let replying = null;
  let editing = null;
  let lastTyping = 0;
  let draftTimer;

  function showContext() {
    context.replaceChildren();
    context.hidden = !replying && !editing;
    if (replying) {
      context.append(el("span", { text: `Replying to ${nameOf(replying.senderUser)}: ${(replying.body || "").slice(0, 80)}` }),
                     " ", button("Cancel reply", cancel));
    } else if (editing) {
      context.append(el("span", { text: "Editing a message" }), " ", button("Cancel edit", cancel));
    }
  }
  function cancel() {
    if (editing) text.value = "";
    replying = null;
    editing = null;
    showContext();
    text.focus();
  }
  async function submit() {
    const body = text.value;
    if (!body.trim()) return;
    if (editing) {
      const target = editing.id;
      if (await edit(target, body)) cancel();
      return;
    }
    const replyTo = replying ? replying.id : null;
    text.value = "";
    replying = null;
    showContext();
    saveDraft();
    // A message that fails stays in the timeline with its error and a way to send it again.
    await send(body, replyTo);
  }
  function saveDraft() {
    clearTimeout(draftTimer);
    call("save_draft", { conversation: conv, text: editing ? "" : text.value, replyTo: replying ? replying.id : "",
                         savedAtMs: Date.now() }).catch((e) => console.error(`draft: ${e}`));
  }

  text.addEventListener("keydown", (e) => {
    if (e.isComposing) return;
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      submit();
    } else if (e.key === "Escape" && (replying || editing)) {
      e.preventDefault();
      cancel();
    } else if (e.key === "ArrowUp" && !text.value) {
      const last = lastOwn();
      if (last) {
        e.preventDefault();
        api.editMessage(last);
      }
    }
  });
  text.addEventListener("input", () => {
    const now = Date.now();
    if (text.value && now - lastTyping >= kTypingEveryMs) {
      lastTyping = now;
      call("send_typing", { conv }).catch((e) => console.error(`typing: ${e}`));
    }
    clearTimeout(draftTimer);
    if (!editing) draftTimer = setTimeout(saveDraft, kDraftSaveDelayMs);
  });
  picker.addEventListener("change", () => {
    for (const file of picker.files) attach(file);
    picker.value = "";
  });

  const node = el("form", { class: "composer", on: { submit: (e) => { e.preventDefault(); submit(); } } },
                  context, el("div", { class: "composer-row" }, text,
                                 button("Attach file", () => picker.click()),
                                 el("button", { type: "submit", text: "Send" })),
                  picker, el("div", { class: "composer-note" }, note, noteExtra));
  node.addEventListener("paste", (e) => {
    const files = [...(e.clipboardData ? e.clipboardData.files : [])];
    if (files.length) {
      e.preventDefault();
      for (const file of files) attach(file);
    }
  });

  // The draft kept with the conversation.
  call("list_drafts", {}).then((drafts) => {
    const mine = (drafts || []).find((d) => d.conversation === conv);
    if (mine && mine.text && !text.value) text.value = mine.text;
  }).catch((e) => console.error(`drafts: ${e}`));

  const api = {
    node,
    focus: () => text.focus(),
    replyTo(record) {
      editing = null;
      replying = record;
      showContext();
      text.focus();
    },
    editMessage(record) {
      replying = null;
      editing = record;
      text.value = record.body || "";
      showContext();
      text.focus();
    },
    /// Says `words` below the composer, with `extra` (elements, such as a button) after them.
    say(words, ...extra) {
      note.textContent = words;
      replace(noteExtra, ...extra);
    },
    close() {
      clearTimeout(draftTimer);
    },
  };
  if (errors) void errors;
  return api;
}
