// What a person does in a conversation: send (a text, a reply, a file), edit, react, delete, open or save a
// received file, add a member. A change the send gate holds back ("trust_gate:<users>") is offered again
// once the person lets it go.
import { el, button } from "../../lib/dom.js";
import { call, errorRegion, attempt } from "../../lib/calls.js";
import { openDialog, confirmDialog } from "../../lib/dialog.js";
import { session, learnName, refreshConversations } from "../../lib/session.js";
import { kQuickReactions } from "./message.js";
import { inlineAttachment, saveAttachment, openAttachment, unsealAttachment, runsOrInstalls } from "./files.js";
import { userSearch } from "../user_search.js";
import { gateUsers } from "../trust.js";
import { knownCustomEmoji, emojiImage, reactionText } from "../../lib/emoji.js";
import { workspaceOfConversation } from "../../lib/workspaces.js";

/// The actions over `conv`'s `timeline`, with its `errors` region, its `trust` panel and its composer
/// (`compose()` answers it: the composer is made after the actions it is given).
export function conversationActions(conv, { timeline, errors, trust, compose }) {
  let pendingCount = 0;

  async function send(body, replyTo, attachmentJson) {
    const localId = `pending:${++pendingCount}`;
    const record = { id: localId, sender: session.deviceId, senderUser: session.selfUser, body, replyTo: replyTo || null,
                     attachment: attachmentJson || null, sentAt: Date.now(), unverified: false };
    timeline.showPending(record);
    try {
      let id;
      if (attachmentJson) id = await call("send_attachment", { conv, body, attachmentJson, replyTo: replyTo || null }, "sending the file");
      else if (replyTo) id = await call("send_reply", { conv, body, replyTo }, "sending");
      else id = await call("send_message", { conv, body }, "sending");
      trust.gateOpened();
      // Its time stays the one taken before the send: the core's, and the server's, come after it, and
      // the others' read receipts are compared with it.
      timeline.settle(localId, { ...record, id });
      return true;
    } catch (error) {
      const users = gateUsers(error);
      if (!users) {
        timeline.fail(localId, String(error));
        return false;
      }
      timeline.fail(localId, await trust.gateClosed(users, () => {
        // Unless it was sent again meanwhile ("Send again").
        if (!timeline.has(localId)) return;
        timeline.forget(localId);
        timeline.render(true);
        send(body, replyTo, attachmentJson);
      }));
      return false;
    }
  }
  async function gated(work) {
    errors.clear();
    try {
      const done = await work();
      trust.gateOpened();
      return done;
    } catch (error) {
      const users = gateUsers(error);
      if (users) trust.gateClosed(users, () => gated(work));
      else errors.show(String(error));
      return undefined;
    }
  }
  async function edit(id, body) {
    const done = await gated(async () => {
      await call("edit", { conv, target: id, newBody: body }, "editing");
      await timeline.refold();
      return true;
    });
    return done === true;
  }
  async function react(record, emoji, remove) {
    await gated(async () => {
      await call("react", { conv, target: record.id, emoji, remove }, "reacting");
      await timeline.refold();
    });
  }
  // The quick reactions, and the custom emoji of the conversation's workspace.
  function pickReaction(record) {
    const pick = (emoji) => () => { dialog.close(); react(record, emoji, false); };
    const custom = knownCustomEmoji(workspaceOfConversation(conv)).map((e) => el("button", {
      type: "button", attrs: { "aria-label": `React with ${reactionText(e.name)}` }, on: { click: pick(reactionText(e.name)) } },
      emojiImage(e) || reactionText(e.name)));
    const dialog = openDialog("React", el("div", { class: "emoji-choices" },
      kQuickReactions.map((emoji) => button(emoji, pick(emoji), { name: `React with ${emoji}` })), custom));
  }
  function confirmDelete(record) {
    confirmDialog("Delete message", "Delete this message for everyone in the conversation?", "Delete for everyone",
                  () => gated(async () => {
                    await call("delete_message", { conv, target: record.id }, "deleting");
                    await timeline.refold();
                  }));
  }
  async function sendFile(file) {
    const inline = await attempt(errors, () => inlineAttachment(file));
    if (inline === undefined) return;
    await send("", null, JSON.stringify(inline));
  }
  async function save(file) {
    const path = await saveAttachment(errors, file);
    if (path !== undefined) {
      compose().say(`Saved to ${path}`, button("Show in folder", () =>
        attempt(errors, () => call("reveal_download", { path }, "showing the file in its folder"))));
    }
  }
  async function open(file) {
    if (!runsOrInstalls(file)) {
      const path = await openAttachment(errors, file);
      if (path !== undefined) compose().say(`Saved to ${path}`);
      return;
    }
    // A file that runs or installs something is the sender's choice: the person decides, in words.
    const dialog = openDialog(`Open “${file.name}”?`,
      el("p", { text: `“${file.name}” is a program, or installs one: opening it can run anything on this computer with your rights. ` +
                      "Open it only if you trust its sender and expected this file. Save only keeps it in your downloads without opening it." }),
      button("Save only", () => { dialog.close(); save(file); }),
      button("Open anyway", async () => {
        dialog.close();
        const path = await openAttachment(errors, file);
        if (path !== undefined) compose().say(`Saved to ${path}`);
      }));
    dialog.node.querySelector(".dialog-actions button").focus();
  }
  function addMember() {
    const dialogErrors = errorRegion();
    const dialog = openDialog("Add member", userSearch(dialogErrors, async (user) => {
      const done = await attempt(dialogErrors, () => call("add_to_channel", { conv, peer: user.userId }, "adding the member"));
      if (done === undefined) return;
      learnName(user.userId, user.displayName);
      dialog.close();
      compose().say(`${user.displayName || user.userId} was added.`);
      refreshConversations().catch((e) => console.error(`conversations: ${e}`));
    }), dialogErrors.node);
  }

  return {
    send,
    edit,
    sendFile,
    addMember,
    /// The handlers a message's article calls (see messageArticle).
    onMessage: {
      reply: (record) => compose().replyTo(record),
      react: (record) => pickReaction(record),
      edit: (record) => compose().editMessage(record),
      remove: (record) => confirmDelete(record),
      toggleReaction: (record, r) => react(record, r.emoji, !!r.mine),
      open: (record, file) => open(file),
      save: (record, file) => save(file),
      unseal: (record, attachment) => unsealAttachment(record.id, attachment),
      retry: (record) => {
        // A failed send is sent again in its place; a message given up stays, and a new one is sent.
        if (timeline.stateOf(record.id).failed) timeline.forget(record.id);
        send(record.body, record.replyTo, record.attachment);
      },
      openUrl: (url) => attempt(errors, () => call("open_url", { url }, "opening the link")),
    },
  };
}
