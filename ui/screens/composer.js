// The composer: a plain-text textbox "Message" (Enter sends, Shift+Enter breaks the line, Up in an empty
// composer edits one's last message, Escape cancels a reply or an edit), the Send and Attach file buttons,
// the draft kept with its conversation (`save_draft`, `list_drafts`) and typing notices at most every
// kTypingEveryMs while typing.
import { el, button, replace } from "../lib/dom.js";
import { call } from "../lib/calls.js";
import { nameOf } from "../lib/session.js";
import { iconButton } from "../lib/icons.js";
import { gifDialog } from "./conversation/gif.js";
import { scheduleDialog } from "./conversation/schedule.js";
import { linkPreviewsAllowed, typingAllowed } from "../lib/org_switches.js";
import { hostOf, kPreviewTextChars, webLinks } from "../lib/link_previews.js";

/// The pause after the last key before a link in the text is looked up for its preview.
export const kPreviewDelayMs = 800;

/// A file made of the bytes of a Base64 text.
function fileOf(name, mime, b64) {
  const binary = atob(b64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return new File([bytes], name || "file", { type: mime || "application/octet-stream" });
}

/// The preview of the first web link of the text being written, asked of the server (`unfurl`) where the
/// conversation's organisation lets link previews be fetched, shown above the composer with its host and
/// "Remove preview", and sent with the message (`send_link_preview`) when it is there by then; a message
/// is never held back for it. The preview names the link of the text it was asked for, whatever address
/// the answer names, so that the receiver finds it among the message's links (lib/link_previews.js).
function linkPreviewer(conv) {
  const node = el("div", { class: "composer-preview", hidden: true });
  let timer;
  let url = null;       // the link looked up last
  let found = null;     // its preview document, or null
  let removed = null;   // a link whose preview the person removed
  const firstLink = (text) => webLinks(text)[0] || "";
  function show() {
    node.hidden = !found;
    if (!found) return replace(node);
    replace(node, el("span", { text: `Link preview: ${found.title || found.description} (${hostOf(found.url)})` }), " ",
            button("Remove preview", () => { removed = url; found = null; show(); }));
  }
  return {
    node,
    look(text) {
      clearTimeout(timer);
      timer = setTimeout(async () => {
        const link = linkPreviewsAllowed(conv) ? firstLink(text) : "";
        if (link === url) return;
        url = link;
        found = null;
        show();
        if (!link || link === removed || !hostOf(link)) return;
        const answer = await call("unfurl", { url: link }, "reading the link's preview").catch(() => null);
        if (url !== link || !answer || typeof answer !== "object") return;
        const pick = (k) => (typeof answer[k] === "string" ? answer[k].slice(0, kPreviewTextChars) : "");
        if (!pick("title") && !pick("description")) return;
        found = { url: link, title: pick("title"), description: pick("description") };
        show();
      }, kPreviewDelayMs);
    },
    /// The preview's JSON text for a message of `text`, when its link is still in it; then forgets it.
    take(text) {
      const ready = found && firstLink(text) === url ? JSON.stringify(found) : null;
      clearTimeout(timer);
      url = null;
      found = null;
      show();
      return ready;
    },
  };
}

/// The least time between two typing notices.
export const kTypingEveryMs = 4000;
/// The pause after the last key before the draft is saved.
export const kDraftSaveDelayMs = 1000;

export function composer(conv, { errors, send, edit, attach, lastOwn }) {
  const preview = linkPreviewer(conv);
  const text = el("textarea", { rows: 1, class: "composer-text", attrs: { "aria-label": "Message" } });
  // The box grows with what is written (up to the most the stylesheet allows), and shrinks back once sent.
  const fit = () => {
    if (!text.isConnected) return;
    text.style.height = "auto";
    if (text.scrollHeight) text.style.height = `${text.scrollHeight + 2}px`;
  };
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
    fit();
    replying = null;
    editing = null;
    showContext();
    text.focus();
  }
  async function submit() {
    const body = text.value;
    if (!body.trim()) return;
    if (editing) {
      // The box is free for the next message at once, as after a send: what is typed while the edit is on
      // its way is not taken into it, nor wiped when it is done. A refused edit (its error shown) comes
      // back to be mended or cancelled, unless something else is being written by then.
      const record = editing;
      text.value = "";
      fit();
      editing = null;
      showContext();
      text.focus();
      if (!(await edit(record.id, body)) && !text.value && !editing && !replying) {
        editing = record;
        text.value = body;
        fit();
        showContext();
      }
      return;
    }
    const replyTo = replying ? replying.id : null;
    const linkPreview = preview.take(body);
    text.value = "";
    fit();
    replying = null;
    showContext();
    saveDraft();
    // A message that fails stays in the timeline with its error and a way to send it again.
    await send(body, replyTo, linkPreview);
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
    fit();
    preview.look(text.value);
    const now = Date.now();
    if (text.value && now - lastTyping >= kTypingEveryMs && typingAllowed(conv)) {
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

  const sendButton = iconButton("send", "Send", () => {}, { cls: "send" });
  sendButton.type = "submit";
  const node = el("form", { class: "composer", on: { submit: (e) => { e.preventDefault(); submit(); } } },
                  context, preview.node, el("div", { class: "composer-row" },
                                 iconButton("attach", "Attach file", () => picker.click()),
                                 button("GIF", () => gifDialog((gif) => send(gif.url, null)), { cls: "icon-button gif" }),
                                 text,
                                 iconButton("clock", "Schedule message",
                                            () => scheduleDialog(conv, text.value, { onDone: () => { text.value = ""; fit(); saveDraft(); } })),
                                 sendButton),
                  picker, el("div", { class: "composer-note" }, note, noteExtra));
  // A paste of files sends them; a paste of an image the page is not given is read from the desktop's
  // clipboard (`read_clipboard_image`, `read_clipboard_files`).
  node.addEventListener("paste", (e) => {
    const data = e.clipboardData;
    const files = [...(data ? data.files : [])];
    if (files.length) {
      e.preventDefault();
      for (const file of files) attach(file);
    } else if (!data || !data.types.includes("text/plain")) {
      e.preventDefault();
      pasteFromDesktop();
    }
  });
  async function pasteFromDesktop() {
    const listed = await call("read_clipboard_files", {}, "reading the clipboard").catch(() => []);
    for (const f of listed || []) attach(fileOf(f.name, f.mime, f.bytesB64));
    if ((listed || []).length) return;
    const png = await call("read_clipboard_image", {}, "reading the clipboard").catch((error) => {
      if (errors) errors.show(String(error));
      return null;
    });
    if (png) attach(fileOf("Pasted image.png", "image/png", png));
  }

  // The draft kept with the conversation.
  call("list_drafts", {}).then((drafts) => {
    const mine = (drafts || []).find((d) => d.conversation === conv);
    if (mine && mine.text && !text.value) {
      text.value = mine.text;
      fit();
    }
  }).catch((e) => console.error(`drafts: ${e}`));

  const api = {
    node,
    focus: () => text.focus(),
    /// The words the empty box shows ("Message bob"): its label stays "Message".
    setPlaceholder(words) {
      text.placeholder = words;
    },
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
      fit();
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
