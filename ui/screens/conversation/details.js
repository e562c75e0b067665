// The conversation's settings, in dialog "Conversation settings": its notifications (`set_conversation_level`)
// and mute (`mute_conversation`), the archive (`set_conversation_archived`), disappearing messages
// (`expire_timer`, `set_expire_timer`), and by its kind its name (`rename_channel`), topic (`update_topic`),
// members, its link (`channel_permalink_for`), leaving (`leave_channel`) and deleting
// (`delete_conversation`; never an open channel's). What the server refuses is shown
// with its words; what the person's role does not allow is the server's to say.
import { el, button, replace } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../../lib/calls.js";
import { openDialog, confirmDialog, field } from "../../lib/dialog.js";
import { session, kindOf, nameOf, titleOf, refreshConversations } from "../../lib/session.js";
import { timeLabel } from "../../lib/time.js";
import { afterWords } from "./message.js";
import { kConversationLevels, kMuteChoices, conversationPrefs, isMuted, setConversationLevel,
         muteConversation } from "../../lib/user_settings.js";
import { inOwnArchive, setArchived } from "../../lib/archive.js";
import { kMuteForever } from "../../lib/settings_doc.js";
import { copyConversationLink } from "../../lib/permalinks.js";
import { avatar } from "../../lib/avatar.js";

/// The disappearing-message timers offered: [ms (0 is off), words].
export const kExpireChoices = [
  [0, "Off"],
  [30 * 1000, "After 30 seconds"],
  [5 * 60 * 1000, "After 5 minutes"],
  [60 * 60 * 1000, "After an hour"],
  [24 * 60 * 60 * 1000, "After a day"],
  [7 * 24 * 60 * 60 * 1000, "After a week"],
];

/// Whether a kind of conversation has a disappearing-message timer (the end-to-end encrypted ones).
export const hasExpireTimer = (conv) => !["open", "udm"].includes(kindOf(conv));

/// Whether the person is offered to delete a kind of conversation for everyone in it: not their own notes,
/// and not an open channel, which the server keeps and a member leaves (its dialog "Channel").
const deletable = (conv) => !["me", "self", "open"].includes(kindOf(conv));

const options = (choices, selected) =>
  choices.map(([value, label]) => el("option", { value: String(value), text: label, selected: String(value) === String(selected) }));

/// Opens the dialog for `conv`; `onGone()` is called once the person has left or deleted it.
/// `onTimer(ms)` hears of a disappearing-message timer set here.
export function conversationDetails(conv, { onGone, onTimer }) {
  const errors = errorRegion();
  const kind = kindOf(conv);
  const meta = session.metas.get(conv) || {};
  const channel = kind === "ch" || kind === "open";
  const group = channel || kind === "gdm";

  // Notifications and mute.
  const level = el("select", { attrs: { "aria-label": "Notify me of" } }, options(kConversationLevels, conversationPrefs(conv).level));
  level.addEventListener("change", () => attempt(errors, () => setConversationLevel(conv, level.value)));
  const muteState = el("p", { class: "note", attrs: { role: "status" } });
  const mute = el("select", { attrs: { "aria-label": "Mute" } });
  const showMute = () => {
    const { mutedUntil } = conversationPrefs(conv);
    const muted = isMuted(conv);
    replace(mute, el("option", { value: "", text: muted ? "Muted" : "Not muted", selected: true }),
            muted ? el("option", { value: "unmute", text: "Unmute" }) : null,
            kMuteChoices.map(([label], i) => el("option", { value: String(i), text: label })));
    muteState.textContent = !muted ? "" : mutedUntil >= kMuteForever ? "Muted until you unmute it." : `Muted until ${timeLabel(mutedUntil)}.`;
  };
  mute.addEventListener("change", async () => {
    const choice = mute.value;
    if (choice === "") return;
    await attempt(errors, () => muteConversation(conv, choice === "unmute" ? null : kMuteChoices[Number(choice)][1]));
    showMute();
  });
  showMute();

  // The person's own archive: a channel its admins archived stays archived whatever this button does, so
  // the button says what it changes.
  const archive = button(inOwnArchive(conv) ? "Take out of the archive" : "Archive", async () => {
    const on = !inOwnArchive(conv);
    const done = await attempt(errors, () => setArchived(conv, on));
    if (done === undefined) return;
    archive.textContent = inOwnArchive(conv) ? "Take out of the archive" : "Archive";
  });

  // The conversation's link.
  const copied = statusLine();
  const copyLink = button("Copy link", async () => {
    if (await attempt(errors, () => copyConversationLink(conv)) !== undefined) copied.say("The link to this conversation is copied.");
  }, { name: "Copy link to this conversation" });

  // Disappearing messages.
  let expire = null;
  if (hasExpireTimer(conv)) {
    expire = el("select", { disabled: true, attrs: { "aria-label": "Messages disappear" } }, options(kExpireChoices, 0));
    attempt(null, () => call("expire_timer", { conv }, "reading the disappearing messages")).then((ms) => {
      if (typeof ms !== "number") return;
      if (!kExpireChoices.some(([v]) => v === ms)) expire.append(el("option", { value: String(ms), text: afterWords(ms) }));
      expire.value = String(ms);
      expire.disabled = false;
    });
    expire.addEventListener("change", async () => {
      const ms = Number(expire.value);
      const done = await attempt(errors, () => call("set_expire_timer", { conv, expireAfterMs: ms }, "setting disappearing messages"));
      if (done !== undefined && onTimer) onTimer(ms);
    });
  }

  // Name and topic.
  const name = el("input", { type: "text", value: meta.name || "" });
  const topic = el("input", { type: "text", value: meta.topic || "" });
  const rename = async (e) => {
    e.preventDefault();
    if (!name.value.trim()) return errors.show("Enter the channel's name.");
    const done = await attempt(errors, () => call("rename_channel", { conv, name: name.value.trim() }, "renaming the channel"));
    if (done !== undefined) refreshConversations().catch((err) => console.error(`conversations: ${err}`));
  };
  const saveTopic = async (e) => {
    e.preventDefault();
    const done = await attempt(errors, () => call("update_topic", { conv, topic: topic.value.trim() }, "changing the topic"));
    if (done !== undefined) refreshConversations().catch((err) => console.error(`conversations: ${err}`));
  };

  const members = (meta.memberUsers || []).map((u) => el("li", { class: "member" }, avatar(u, nameOf(u), { size: "small" }),
                                                        el("span", { text: u === session.selfUser ? `${nameOf(u)} (you)` : nameOf(u) })));
  const leave = () => confirmDialog("Leave conversation", `Leave ${titleOf(conv)}? You will no longer receive its messages.`,
                                    "Leave", () => gone(() => call("leave_channel", { conv }, "leaving")));
  const remove = () => confirmDialog("Delete conversation", `Delete ${titleOf(conv)} for everyone in it?`,
                                     "Delete for everyone", () => gone(() => call("delete_conversation", { conv }, "deleting the conversation")));
  async function gone(work) {
    const done = await attempt(errors, work);
    if (done === undefined) return;
    dialog.close();
    await refreshConversations().catch((err) => console.error(`conversations: ${err}`));
    onGone();
  }

  const dialog = openDialog("Conversation settings",
    errors.node,
    el("section", { attrs: { "aria-label": "Notifications" } }, el("h3", { text: "Notifications" }),
       field("Notify me of", level), field("Mute", mute), muteState),
    expire ? el("section", { attrs: { "aria-label": "Disappearing messages" } }, el("h3", { text: "Disappearing messages" }),
                field("Messages disappear", expire)) : null,
    channel ? el("form", { class: "field-row", on: { submit: rename } }, field("Channel name", name),
                 el("button", { type: "submit", text: "Rename" })) : null,
    group ? el("form", { class: "field-row", on: { submit: saveTopic } }, field("Topic", topic),
               el("button", { type: "submit", text: "Save topic" })) : null,
    members.length ? el("section", { attrs: { "aria-label": "Members" } }, el("h3", { text: "Members" }),
                        el("ul", { class: "members", attrs: { role: "list", "aria-label": "Members" } }, members)) : null,
    el("div", { class: "actions" }, copyLink, archive,
       group && kind !== "open" ? button("Leave", leave, { name: "Leave conversation" }) : null,
       deletable(conv) ? button("Delete", remove, { name: "Delete conversation" }) : null),
    copied.node);
  return dialog;
}
