// Polls in a conversation: dialog "New poll" (`create_poll`), and a poll as its message shows it: its
// options, each a button that votes for it (`vote_poll`; again to take the vote back), the results as
// they stand, updated as the members vote, and "Close poll" for whoever may close it (`close_poll`).
import { el, button, counted, replace } from "../../lib/dom.js";
import { errorRegion, attempt } from "../../lib/calls.js";
import { openDialog, field } from "../../lib/dialog.js";
import { nameOf, session } from "../../lib/session.js";
import { timeLabel } from "../../lib/time.js";

/// The most options a poll has, and the fewest.
export const kMaxPollOptions = 10;
export const kMinPollOptions = 2;
/// When a new poll closes by itself: [ms from now (0: never), words].
export const kPollClosings = [
  [0, "It stays open until it is closed"],
  [60 * 60 * 1000, "In an hour"],
  [24 * 60 * 60 * 1000, "In a day"],
  [7 * 24 * 60 * 60 * 1000, "In a week"],
];

/// The longest a timer is set for (a timer of more than 2^31 ms fires at once).
const kLongestTimerMs = 2 ** 31 - 1;

/// Opens dialog "New poll" over the conversation's extras `ctx`.
export function newPollDialog(ctx) {
  const errors = errorRegion();
  const question = el("input", { type: "text", maxLength: 300 });
  const options = el("ol", { class: "poll-options-edit", attrs: { role: "list", "aria-label": "Options" } });
  const multi = el("input", { type: "checkbox" });
  const closing = el("select", { attrs: { "aria-label": "Closes" } }, kPollClosings.map(([ms, words]) => el("option", { value: String(ms), text: words })));
  const addOption = () => {
    const n = options.children.length + 1;
    options.append(el("li", {}, el("input", { type: "text", maxLength: 120, attrs: { "aria-label": `Option ${n}` } })));
    more.disabled = options.children.length >= kMaxPollOptions;
  };
  const more = button("Add an option", () => { addOption(); options.lastElementChild.querySelector("input").focus(); });
  for (let i = 0; i < kMinPollOptions; ++i) addOption();
  const dialog = openDialog("New poll", field("Question", question), options, more,
    el("label", { class: "field" }, multi, " More than one choice"), field("Closes", closing), errors.node,
    button("Create poll", async () => {
      const texts = [...options.querySelectorAll("input")].map((i) => i.value).filter((t) => t.trim());
      if (!question.value.trim()) return errors.show("Write the poll's question.");
      if (texts.length < kMinPollOptions) return errors.show(`Give the poll at least ${kMinPollOptions} options.`);
      const after = Number(closing.value);
      const closesAt = after ? Date.now() + after : null;
      const done = await attempt(errors, () => ctx.post("create_poll", { conv: ctx.conv, question: question.value, options: texts, multi: multi.checked, closesAt },
        "creating the poll",
        { poll: JSON.stringify({ t: "create", question: question.value.trim(), options: texts, multi: multi.checked, closes_at: closesAt }) },
        { shown: true }));
      if (done !== undefined) dialog.close();
    }));
  return dialog;
}

/// The poll opened by `record`, as its message shows it, kept up to date.
export function pollCard(record, ctx) {
  const id = record.id;
  const node = el("div", { class: "poll", attrs: { role: "group" } });
  const question = el("p", { class: "poll-question" });
  const about = el("p", { class: "note" });
  const list = el("ul", { class: "poll-options", attrs: { role: "list" } });
  const total = el("p", { class: "note", attrs: { role: "status" } });
  const closer = button("Close poll", () => ctx.act(() => ctx.post("close_poll", { conv: ctx.conv, pollId: id }, "closing the poll",
                                                                  { poll: JSON.stringify({ t: "close", poll: id }) })));
  // The closing is its creator's (and the moderators'), apart from the votes, under them.
  node.append(question, about, list, el("div", { class: "poll-footer" }, total, closer));
  const rows = [];
  let closing = 0;  // the timer that shows the poll closed at its closing time

  async function vote(i) {
    const poll = ctx.content.poll(id);
    if (!poll || poll.closed || !ctx.usable("polls")) return;
    const mine = new Set(poll.mine);
    let choice;
    if (poll.multi) {
      if (mine.has(i)) mine.delete(i);
      else mine.add(i);
      choice = [...mine].sort((a, b) => a - b);
    } else {
      choice = mine.has(i) ? [] : [i];
    }
    await ctx.act(() => ctx.post("vote_poll", { conv: ctx.conv, pollId: id, choice }, "voting",
                                 { poll: JSON.stringify({ t: "vote", poll: id, choice }) }));
  }
  function refresh() {
    const poll = ctx.content.poll(id);
    if (!poll) {
      replace(question, "A poll");
      return;
    }
    question.textContent = poll.question;
    node.setAttribute("aria-label", `Poll: ${poll.question}`);
    list.setAttribute("aria-label", `Options of ${poll.question}`);
    // Polls off here (the workspace's or the channel's choice): the core takes no vote, so none is offered.
    const off = !ctx.usable("polls");
    about.textContent = [poll.multi ? "More than one choice" : "One choice",
                         poll.closed ? "Closed" : poll.closesAt !== null ? `Closes ${timeLabel(poll.closesAt)}` : "Open",
                         off && ctx.known("polls") ? "Polls are off in this conversation" : null].filter(Boolean).join(" · ");
    while (rows.length < poll.options.length) {
      const i = rows.length;
      const vote1 = el("button", { type: "button", class: "poll-option", on: { click: () => vote(i) } });
      const result = el("span", { class: "poll-result" });
      // Each option's share of the voters as a bar (its count beside it says the same in words).
      const fill = el("span", { class: "poll-fill" });
      rows.push({ vote: vote1, result, fill });
      list.append(el("li", {}, vote1, el("span", { class: "poll-bar", attrs: { "aria-hidden": "true" } }, fill), result));
    }
    poll.options.forEach((text, i) => {
      const users = poll.tally[i];
      const { vote: b, result, fill } = rows[i];
      b.textContent = text;
      b.setAttribute("aria-label", `Vote for ${text}`);
      b.setAttribute("aria-pressed", poll.mine.includes(i) ? "true" : "false");
      b.disabled = poll.closed || off;
      result.textContent = `${counted(users.length, "vote")}${users.length ? `: ${users.map(nameOf).join(", ")}` : ""}`;
      fill.style.setProperty("--share", String(poll.voters ? users.length / poll.voters : 0));
    });
    total.textContent = poll.closed ? `Closed with ${counted(poll.voters, "voter")}.` : `${counted(poll.voters, "voter")} so far.`;
    closer.hidden = poll.closed || off || !(poll.creator === session.selfUser || ctx.content.moderates(session.selfUser));
    clearTimeout(closing);
    if (!poll.closed && poll.closesAt !== null && poll.closesAt - Date.now() < kLongestTimerMs) {
      closing = setTimeout(() => { if (node.isConnected) refresh(); }, Math.max(0, poll.closesAt - Date.now()) + 50);
    }
  }
  ctx.keep(node, id, refresh);
  refresh();
  return node;
}
