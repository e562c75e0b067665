// What a person does in a conversation: send (a text, a reply, a file), edit, react, delete, forward, copy
// a message's link or text, pin, bookmark, report, open or save a received file, add a member. A change the send gate holds back ("trust_gate:<users>") is offered again
// once the person lets it go.
import { el, button } from "../../lib/dom.js";
import { call, errorRegion, attempt } from "../../lib/calls.js";
import { openDialog, confirmDialog, field } from "../../lib/dialog.js";
import { session, learnName, refreshConversations, titleOf, nameOf } from "../../lib/session.js";
import { isBookmarked, setBookmark } from "../../lib/bookmarks.js";
import { kQuickReactions } from "./message.js";
import { attachmentOf } from "../../lib/files.js";
import { inlineAttachment, saveAttachment, openAttachment, unsealAttachment, runsOrInstalls } from "./files.js";
import { userSearch } from "../../lib/user_search.js";
import { gateUsers } from "../../lib/trust_state.js";
import { knownCustomEmoji, emojiImage, reactionText } from "../../lib/emoji.js";
import { workspaceOfConversation } from "../../lib/workspaces.js";
import { copyPermalink, openPermalink } from "../../lib/permalinks.js";

/// The actions over `conv`'s `timeline`, with its `errors` region, its `trust` panel, its `pins` and its
/// composer (`compose()` answers it: the composer is made after the actions it is given).
export function conversationActions(conv, { timeline, errors, trust, compose, pins }) {
  let pendingCount = 0;

  async function send(body, replyTo, attachmentJson, linkPreviewJson) {
    const localId = `pending:${++pendingCount}`;
    const record = { id: localId, sender: session.deviceId, senderUser: session.selfUser, body, replyTo: replyTo || null,
                     attachment: attachmentJson || null, linkPreview: linkPreviewJson || null, sentAt: Date.now(),
                     unverified: false };
    timeline.showPending(record);
    try {
      let id;
      if (attachmentJson) id = await call("send_attachment", { conv, body, attachmentJson, replyTo: replyTo || null }, "sending the file");
      else if (linkPreviewJson) id = await call("send_link_preview", { conv, body, linkPreviewJson, replyTo: replyTo || null }, "sending");
      else if (replyTo) id = await call("send_reply", { conv, body, replyTo }, "sending");
      else id = await call("send_message", { conv, body }, "sending");
      trust.gateOpened();
      // Its time stays the one taken before the send: the core's, and the server's, come after it, and
      // the others' read receipts are compared with it.
      timeline.settle(localId, id);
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
        send(body, replyTo, attachmentJson, linkPreviewJson);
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
                    // A moderator's deletion of another's message says so in its place.
                    if (record.senderUser !== session.selfUser && timeline.has(record.id)) timeline.stateOf(record.id).deletedBy = session.selfUser;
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
  // More of what one does with a message, in dialog "Message actions": forward it, copy its link, its
  // text or its PNG image, pin it, bookmark it, report it.
  function more(record) {
    const errors2 = errorRegion();
    const pinned = pins.has(record.id);
    const marked = isBookmarked(conv, record.id);
    const file = attachmentOf(record);
    const image = file && file.mime === "image/png" && typeof file.dataB64 === "string" ? file.dataB64 : null;
    const act = (work) => async () => {
      const done = await attempt(errors2, work);
      if (done !== undefined) dialog.close();
    };
    const dialog = openDialog("Message actions", errors2.node, el("div", { class: "action-list" },
      button("Forward", () => { dialog.close(); forward(record); }),
      button("Copy link", act(async () => { await copyPermalink(conv, record.id); compose().say("The message's link is copied."); return true; })),
      record.body ? button("Copy text", act(async () => {
        await call("write_clipboard", { text: record.body }, "copying the text");
        compose().say("The message's text is copied.");
        return true;
      })) : null,
      image ? button("Copy image", act(async () => {
        await call("write_clipboard_image", { pngB64: image }, "copying the image");
        compose().say("The image is copied.");
        return true;
      })) : null,
      pins.mayChange() ? button(pinned ? "Unpin" : "Pin", act(() => pins.set(record.id, !pinned))) : null,
      button(marked ? "Remove bookmark" : "Bookmark", act(() => setBookmark(conv, record.id, !marked))),
      record.senderUser !== session.selfUser ? button("Report", () => { dialog.close(); report(record); }) : null));
  }
  function forward(record) {
    const dialogErrors = errorRegion();
    const targets = session.order.filter((id) => id !== conv && !id.startsWith("self:"));
    const dialog = openDialog("Forward", el("ul", { class: "choices", attrs: { role: "list", "aria-label": "Forward to" } },
      targets.map((target) => el("li", {}, button(titleOf(target), async () => {
        const done = await attempt(dialogErrors, () => call("forward_message", {
          target, body: record.body || "", attachmentJson: record.attachment || null, origSender: record.senderUser || "",
          origSentAt: Math.trunc(Number(record.sentAt) || 0), originName: titleOf(conv) }, "forwarding"));
        if (done === undefined) return;
        dialog.close();
        compose().say(`Forwarded to ${titleOf(target)}.`);
      }, { name: `Forward to ${titleOf(target)}` })))), dialogErrors.node);
  }
  function report(record) {
    const dialogErrors = errorRegion();
    const reason = el("textarea", { rows: 3, attrs: { "aria-label": "Why you report it" } });
    const dialog = openDialog("Report message",
      el("p", { text: `The message from ${nameOf(record.senderUser)} goes to the workspace's administrators with your words.` }),
      field("Why you report it", reason),
      button("Send the report", async () => {
        const done = await attempt(dialogErrors, () => call("report_message", {
          conv, msgId: record.id, sender: record.senderUser || "", body: record.body || "", reason: reason.value.trim(),
          sentAt: Math.trunc(Number(record.sentAt) || 0) }, "reporting"));
        if (done === undefined) return;
        dialog.close();
        compose().say("The message was reported.");
      }), dialogErrors.node);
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
      more: (record) => more(record),
      toggleReaction: (record, r) => react(record, r.emoji, !!r.mine),
      open: (record, file) => open(file),
      save: (record, file) => save(file),
      unseal: (record, attachment) => unsealAttachment(record.id, attachment),
      retry: (record) => {
        // A failed send is sent again in its place; a message given up stays, and a new one is sent.
        if (timeline.stateOf(record.id).failed) timeline.forget(record.id);
        send(record.body, record.replyTo, record.attachment, record.linkPreview);
      },
      openUrl: (url) => openPermalink(url) || attempt(errors, () => call("open_url", { url }, "opening the link")),
    },
  };
}
