// One message of the timeline as an article named "Message from <sender>", carrying data-message-id. Its
// record is a MessageView (a page's) or the "message" UiEvent (a live one): the same camelCase keys. The
// core has already applied edits and deletions to the records it gives; the page shows what it is given.
import { el, button, linkedText } from "../../lib/dom.js";
import { nameOf, session } from "../../lib/session.js";
import { dayKey, isTime, timeLabel, timeParts } from "../../lib/time.js";
import { attachmentBlock } from "./attachment.js";
import { attachmentOf } from "../../lib/files.js";
import { emojiNode } from "../../lib/emoji.js";
import { isDistrusted } from "../../lib/trust_state.js";
import { openUserPage } from "../../lib/user_page.js";
import { avatar } from "../../lib/avatar.js";
import { icon, iconButton } from "../../lib/icons.js";
import { shownPreview } from "../../lib/link_previews.js";
import { linkPreviewsAllowed } from "../../lib/org_switches.js";

/// The reactions offered by the React button.
export const kQuickReactions = ["👍", "❤️", "😂", "🎉", "😮", "😢"];

/// Why a message was given up, in words, by the reason its "notDelivered" event names.
const kNotDeliveredReasons = {
  members_changed: "the conversation's members changed before it reached them",
  send_gate: "a member it was written for is no longer trusted",
  not_a_member: "this device is no longer in the conversation",
};

/// The sender's name (a button that opens their page) and, when the record has the mark, the visible word
/// "unverified" with what it means; "distrusted" when this device distrusts the sender.
export function senderLabel(record, conv) {
  const name = nameOf(record.senderUser);
  return el("span", { class: "sender" },
            record.senderUser
              ? el("button", { type: "button", class: "sender-name", text: name,
                               on: { click: () => openUserPage(record.senderUser, { conv }) } })
              : el("span", { class: "sender-name", text: name }),
            record.unverified ? el("span", { class: "unverified", text: "unverified",
                                             title: "No attested device of this user vouches for this message: only the server names the sender." })
                              : null,
            record.senderUser && isDistrusted(record.senderUser)
              ? el("span", { class: "distrusted", text: "distrusted", title: "You distrust this sender." }) : null);
}

function time(sentAt) {
  const { iso, full } = timeParts(sentAt);
  return el("time", { dateTime: iso, text: timeLabel(sentAt), title: full });
}

/// How long after the one before a message from the same sender still belongs to its run.
const kRunGapMs = 5 * 60 * 1000;

/// Whether `record` goes on the run of `previous` (the message shown before it), so that its sender is not
/// named again: the same sender, the same day, within kRunGapMs, both vouched for (a message with the
/// unverified mark always names its sender) and neither an action.
export function continuesRun(previous, record) {
  if (!previous || !record || previous.senderUser !== record.senderUser) return false;
  if (previous.unverified || record.unverified || previous.isAction || record.isAction) return false;
  if (!isTime(previous.sentAt) || !isTime(record.sentAt) || dayKey(previous.sentAt) !== dayKey(record.sentAt)) return false;
  return record.sentAt - previous.sentAt >= 0 && record.sentAt - previous.sentAt < kRunGapMs;
}

/// Where a forwarded message comes from, by its origin record ({"origin", "sender", "sent_at"}):
/// "Forwarded from bob (planning)"; "Forwarded" when the record does not read.
export function forwardedWords(text) {
  try {
    const from = JSON.parse(text);
    if (!from || typeof from !== "object" || typeof from.sender !== "string") return "Forwarded";
    return `Forwarded from ${nameOf(from.sender)}${typeof from.origin === "string" && from.origin ? ` (${from.origin})` : ""}`;
  } catch {
    return "Forwarded";
  }
}

/// A length of time in its largest whole unit: {n, unit} ("week", "day", "hour", "minute", "second").
function duration(ms) {
  const units = [["week", 7 * 86400000], ["day", 86400000], ["hour", 3600000], ["minute", 60000], ["second", 1000]];
  const [unit, size] = units.find(([, size]) => ms >= size && ms % size === 0) || ["second", 1000];
  return { n: Math.max(1, Math.round(ms / size)), unit };
}

/// A disappearing-message timer in words: "After an hour", "After 3 seconds".
export function afterWords(ms) {
  const { n, unit } = duration(ms);
  return `After ${n === 1 ? `a${unit === "hour" ? "n" : ""} ${unit}` : `${n} ${unit}s`}`;
}

/// A repeat in words: "every day", "every 2 hours".
export function everyWords(ms) {
  const { n, unit } = duration(ms);
  return `every ${n === 1 ? unit : `${n} ${unit}s`}`;
}

/// What a message that sets the disappearing-message timer says.
export function timerWords(name, ms) {
  if (!(ms > 0)) return `${name} turned disappearing messages off.`;
  return `${name} set messages to disappear ${afterWords(ms).toLowerCase()}.`;
}

/// The way of one's own message as its mark draws it (app.css draws each as its tick), by its words.
function markWay(text) {
  if (text === "Sending…") return "sending";
  if (text === "Sent") return "sent";
  if (text === "Delivered") return "delivered";
  return "read";
}

/// Puts `text` (or nothing) as the mark of one's own message beside its time: a small tick ("Sending…" a
/// clock, "Sent" one tick, "Delivered" two, "Read" two in blue), drawn by the stylesheet, whose words are
/// its tooltip and, for whoever listens, its text; "Read by <names>" outside a direct conversation also
/// shows its names. (The ticks are the stylesheet's glyphs, not pictures: a timeline holds 150 of them.)
export function setMark(article, text) {
  const mark = article.querySelector(":scope > header .mark");
  if (!mark || mark.dataset.words === (text || "")) return;
  mark.dataset.words = text || "";
  mark.title = text || "";
  if (!text) {
    delete mark.dataset.way;
    return mark.replaceChildren();
  }
  mark.dataset.way = markWay(text);
  if (text.startsWith("Read by ")) {
    mark.replaceChildren(el("span", { class: "sr-only", text: "Read by " }), text.slice("Read by ".length));
  } else {
    mark.replaceChildren(el("span", { class: "sr-only", text }));
  }
}

/// The mark of a disappearing message: a small hourglass beside its time, its expiry in its tooltip and,
/// for whoever listens, in words.
function expiryMark(expireAt) {
  const words = `Disappears ${isTime(expireAt) ? `at ${timeLabel(expireAt)}` : "after its timer"}`;
  return el("span", { class: "expiry", title: words }, icon("timer", "icon mark-icon"), el("span", { class: "sr-only", text: words }));
}

/// What stands in the place of a deleted message: who deleted it when it was not its author (a moderator).
export function deletedWords(record, deletedBy) {
  if (!deletedBy || deletedBy === record.senderUser) return "This message was deleted";
  return `Deleted by ${deletedBy === session.selfUser ? "you" : nameOf(deletedBy)}`;
}

/// The article of `record`. `state` says how it stands: {pending, failed (error text), deleted, edited,
/// reactions: [{emoji, count, mine}], replyQuote (record or null), continued (its sender named by the
/// message before), mark (one's own message's way, or null), workspaceId (whose custom emoji a reaction may
/// name)}; `actions` are the handlers {reply, react, edit, remove, more, toggleReaction, open, save, unseal,
/// retry, openUrl}; {pinned, bookmarked} mark it.
export function messageArticle(record, state, actions) {
  const own = record.senderUser === session.selfUser;
  const undecryptable = record.undecryptable || (record.id || "").startsWith("undec:");
  // What the conversation's kind adds (an open channel's threads, moderation, decorations): {replyLabel,
  // mayDelete, blocks, buttons, decorate(article, body)}.
  const parts = actions.parts ? actions.parts(record, state) : {};
  const article = el("article", { class: ["message", own ? "own" : "", state.continued ? "continued" : ""].filter(Boolean).join(" "),
                                  attrs: { role: "article", "aria-label": `Message from ${nameOf(record.senderUser)}`,
                                           "data-message-id": record.id, tabindex: "-1" } });
  // Who wrote it, seen before it is read: the others' runs begin with their avatar and name; one's own
  // messages stand apart at the other side, under neither.
  if (!own && !state.continued) article.append(avatar(record.senderUser, nameOf(record.senderUser)));
  // A message that goes on another's run shows no name; a listener still hears whose it is.
  const named = own ? null : state.continued ? el("span", { class: "sr-only", text: `${nameOf(record.senderUser)} ` })
    : [senderLabel(record, state.conv), " "];
  const header = el("header", {}, named, time(record.sentAt),
                    typeof record.expireAt === "number" ? expiryMark(record.expireAt) : null,
                    state.edited ? el("span", { class: "edited", text: " (edited)" }) : null,
                    record.forwardedFrom ? el("span", { class: "forwarded", text: ` ${forwardedWords(record.forwardedFrom)}` }) : null,
                    state.pinned ? el("span", { class: "flag", text: " Pinned" }) : null,
                    state.bookmarked ? el("span", { class: "flag", text: " Bookmarked" }) : null,
                    own ? el("span", { class: "mark" }) : null);
  article.append(header);
  if (own) setMark(article, state.mark);
  if (state.replyQuote !== undefined) {
    const quoted = state.replyQuote;
    article.append(el("blockquote", { class: "reply-quote" },
                      quoted ? [`Reply to ${nameOf(quoted.senderUser)}: `, (quoted.body || "").slice(0, 120)]
                             : "Reply to an earlier message"));
  }
  if (state.deleted) {
    article.append(el("p", { class: "deleted", text: deletedWords(record, state.deletedBy) }));
    return article;
  }
  let body = null;
  if (undecryptable) {
    article.append(el("p", { class: "undecryptable", text: "This message could not be decrypted" }));
  } else if (typeof record.expireTimerMs === "number" && !record.body) {
    article.append(el("p", { class: "notice", text: timerWords(nameOf(record.senderUser), record.expireTimerMs) }));
  } else if (record.body) {
    body = el("p", { class: record.isAction ? "body action" : "body" },
              record.isAction ? `${nameOf(record.senderUser)} ` : null, linkedText(record.body, actions.openUrl));
    article.append(body);
  }
  // A poll, a note, an artifact (whose file is its message's attachment) or a meeting, drawn by what the
  // conversation makes of it.
  const content = actions.content ? actions.content(record) : null;
  const attachment = content ? null : attachmentOf(record);
  if (attachment) article.append(attachmentBlock(record, attachment, actions));
  if (content) article.append(content);
  // A link's preview, when it is one of a link the text holds and the conversation draws previews: with
  // the host its link leads to, whatever its title says. Its address is a link of its own only where the
  // body does not link it already: one link, one Tab stop.
  const preview = linkPreviewsAllowed(state.conv) ? shownPreview(record) : null;
  if (preview) {
    const linked = body && [...body.querySelectorAll("a[data-url]")].some((a) => a.dataset.url === preview.url);
    article.append(el("div", { class: "link-preview", attrs: { role: "group", "aria-label": `Preview of ${preview.host}` } },
                      el("span", { class: "link-host", text: preview.host }),
                      preview.title ? el("strong", { text: preview.title }) : null,
                      preview.description ? el("p", { text: preview.description }) : null,
                      el("span", { class: "preview-url" }, linked ? preview.url : linkedText(preview.url, actions.openUrl))));
  }
  if (state.reactions && state.reactions.length) {
    article.append(el("div", { class: "reactions", attrs: { role: "group", "aria-label": "Reactions" } },
                      state.reactions.map((r) => el("button", { type: "button", class: r.mine ? "reaction mine" : "reaction",
                                                                 attrs: { "aria-pressed": r.mine ? "true" : "false" },
                                                                 on: { click: () => actions.toggleReaction(record, r) } },
                                                       emojiNode(r.emoji, state.workspaceId), ` ${r.count}`))));
  }
  if (parts.blocks) article.append(parts.blocks);
  if (parts.decorate) parts.decorate(article, body);
  if (state.failed) {
    article.append(el("div", { class: "delivery failed" }, el("span", { text: `Not sent: ${state.failed}` }), " ",
                      button("Send again", () => actions.retry(record))));
  }
  if (state.notDelivered) {
    const why = kNotDeliveredReasons[state.notDelivered];
    article.append(el("div", { class: "delivery failed" }, el("span", { text: why ? `Not delivered: ${why}` : "Not delivered" }), " ",
                      button("Send again", () => actions.retry(record), { name: "Send again as new" })));
  }
  // Its actions, named icons in a row inside the article (the stylesheet shows them while the pointer is
  // over the message or the focus in it; they stay in the accessibility tree). A message being sent has
  // them already, hidden until it is sent (`showActions`), so that being sent changes it in place.
  if (!state.failed && !undecryptable) {
    const replyLabel = parts.replyLabel || "Reply";
    article.append(el("div", { class: "message-actions", hidden: !!state.pending,
                               attrs: { role: "group", "aria-label": `Actions on the message from ${nameOf(record.senderUser)}` } },
                      iconButton(replyLabel === "Reply in thread" ? "thread" : "reply", replyLabel, () => actions.reply(record)),
                      iconButton("react", "React", () => actions.react(record, article)),
                      own && !attachment && !content ? iconButton("edit", "Edit", () => actions.edit(record)) : null,
                      own || parts.mayDelete ? iconButton("trash", "Delete", () => actions.remove(record)) : null,
                      parts.buttons,
                      iconButton("more", "More actions", () => actions.more(record))));
  }
  return article;
}

/// Shows the actions of a message drawn while it was being sent, now that it is sent.
export function showActions(article) {
  const actions = article.querySelector(":scope > .message-actions");
  if (actions) actions.hidden = false;
}
