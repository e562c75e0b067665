// Trust in one conversation: the members not verified, each with "Verify <name>" (the user's fingerprint
// from `verify_user` beside the devices' from `members_of`, marked verified with `mark_verified`); the
// send gate's hold ("trust_gate:<users>") with the way to send anyway (`acknowledge_send`), taken away once
// the core's gate (`send_gate`) is clear; and an identity change or conflict shown as a banner until it is
// dealt with, here or from the user's page.
import { el, button, replace } from "../lib/dom.js";
import { call, attempt, errorRegion } from "../lib/calls.js";
import { onUiEvent } from "../lib/events.js";
import { nameOf, session } from "../lib/session.js";
import { openUserPage } from "../lib/user_page.js";
import { verifyUser } from "../lib/verify.js";
import { gateUsers } from "../lib/trust_state.js";
import { menuButton } from "../lib/menu.js";

/// Why the send gate holds a message back for one user, by the user's trust status.
export function gateSentence(name, status) {
  if (status === "changed") return `${name}'s identity key changed since it was verified.`;
  if (status === "distrusted") return `${name} is marked as not trusted.`;
  if (status === "conflict") return `${name}'s devices do not agree on one identity.`;
  return `${name} is not verified yet.`;
}

/// "a", "a and b", "a, b and c" ("or" in place of "and" when asked).
function joinNames(names, word = "and") {
  if (names.length < 2) return names.join("");
  return `${names.slice(0, -1).join(", ")} ${word} ${names[names.length - 1]}`;
}

/// How many "Verify <name>" buttons stand beside the words; more go into one menu.
const kVerifyButtonsShown = 2;

/// The trust of the members not verified in one sentence, each status once: "alice and carol are not
/// verified yet. bob's identity key changed since it was verified."
export function trustLine(rows) {
  const by = new Map();
  for (const r of rows) {
    const status = ["changed", "distrusted", "conflict"].includes(r.status) ? r.status : "unverified";
    if (!by.has(status)) by.set(status, []);
    by.get(status).push(nameOf(r.userId));
  }
  const said = [];
  for (const [status, names] of by) {
    const who = joinNames(names);
    const many = names.length > 1;
    if (status === "changed") said.push(many ? `The identity keys of ${who} changed since they were verified.` : `${who}'s identity key changed since it was verified.`);
    else if (status === "distrusted") said.push(`${who} ${many ? "are" : "is"} marked as not trusted.`);
    else if (status === "conflict") said.push(many ? `The devices of ${who} do not agree on one identity each.` : `${who}'s devices do not agree on one identity.`);
    else said.push(`${who} ${many ? "are" : "is"} not verified yet.`);
  }
  return said.join(" ");
}

/// The trust actions shown as a banner, with their words.
const kIdentityNotices = {
  identity_changed: (name) => `${name}'s identity key changed. Compare fingerprints before you trust new messages.`,
  identity_conflict: (name) => `${name}'s devices do not agree on one identity. Compare fingerprints and remove a device you do not know.`,
};

/// The panel of `conv`; `errors` shows what a send-anyway could not do, and `refocus()` takes the focus
/// when what held it is gone (the Verify button of a member now verified).
export function trustPanel(conv, errors, { refocus } = {}) {
  const members = el("div", { class: "trust-members", hidden: true });
  const banners = el("div", { class: "banners" });
  const node = el("div", { class: "trust" }, banners, members);

  let lastRows = [];
  async function refresh() {
    const rows = await attempt(null, () => call("conversation_trust", { conv }, "reading the members' trust"));
    if (!rows) return;
    lastRows = rows;
    const open = rows.filter((r) => !r.isSelf && r.userId && r.status !== "verified");
    members.hidden = !open.length;
    // One line for every member not verified: who, in words, then the way to verify each (in a menu once
    // they are more than fit beside the words).
    const verifying = open.map((r) => [`Verify ${nameOf(r.userId)}`, () => verify(r.userId)]);
    replace(members, el("span", { class: "trust-words", text: trustLine(open) }), " ",
            verifying.length > kVerifyButtonsShown
              ? menuButton(() => verifying, { label: "Verify…", name: "Verify members" }).node
              : verifying.map(([label, run]) => button(label, run)));
    await settleGate();
  }

  const verify = (userId) => verifyUser(conv, userId, async () => {
    await refresh();
    if (refocus && (!document.activeElement || document.activeElement === document.body)) refocus();
  });

  const off = [
    onUiEvent("trust", (t) => {
      if (t.conversation && t.conversation !== conv && !t.conversation.startsWith("self:")) return;
      const words = kIdentityNotices[t.action];
      if (words) {
        const banner = el("div", { class: "banner", attrs: { role: "alert" } },
                          el("span", { text: words(nameOf(t.user)) }), " ",
                          t.user && t.user !== session.selfUser ? button(`Verify ${nameOf(t.user)}`, () => verify(t.user)) : null,
                          t.user && t.user !== session.selfUser
                            ? button(`${nameOf(t.user)}'s page`, () => openUserPage(t.user, { conv })) : null,
                          button("Dismiss", () => banner.remove()));
        banners.append(banner);
      }
      refresh();
    }),
    onUiEvent("trustdoc", () => refresh()),
    onUiEvent("membership", (m) => { if (m.conversation === conv) refresh(); }),
  ];
  refresh();

  // The send gate's hold: one banner for what it holds back, in words, until the gate is clear (the members
  // verified, or let through with "Send anyway"); each held change is offered again on "Send anyway".
  let gate = null;   // {users, resends, node}
  function showGate() {
    const gating = gate.users.map((id) => ({ id, row: lastRows.find((r) => r.userId === id) }));
    const onlyUnconfirmed = gating.every(({ row }) => !row || row.status === "unverified" || row.status === "changed");
    const names = gating.map(({ id }) => nameOf(id));
    const node = el("div", { class: "banner", attrs: { role: "alert" } },
                    el("span", { text: `${gating.map(({ id, row }) => gateSentence(nameOf(id), row && row.status)).join(" ")} ` +
                                       (onlyUnconfirmed ? `Send anyway, or verify ${joinNames(names, "or")} first.`
                                                        : "Nothing is sent to them until that is settled.") }),
                    " ",
                    onlyUnconfirmed ? button("Send anyway", async () => {
                      const done = await attempt(errors, () => call("acknowledge_send", { conv }, "allowing the send"));
                      if (done === undefined || !gate) return;
                      const { resends } = gate;
                      clearGate();
                      for (const resend of resends) resend();
                    }) : null,
                    gating.map(({ id }) => button(`Verify ${nameOf(id)}`, () => verify(id))));
    if (gate.node) gate.node.replaceWith(node);
    else banners.append(node);
    gate.node = node;
  }
  function clearGate() {
    if (gate && gate.node) gate.node.remove();
    gate = null;
  }
  /// Asks the core's send gate (`send_gate`) whether it is clear now: the banner goes once it is, and names
  /// only the users that still hold it closed.
  async function settleGate() {
    if (!gate) return;
    const state = await attempt(null, () => call("send_gate", { conv }, "asking whether the message can be sent"));
    if (!state || !gate) return;
    const holding = new Set((state.attention || []).map((r) => r.userId));
    const still = state.clear ? [] : gate.users.filter((id) => holding.has(id));
    if (!still.length) clearGate();
    else if (still.length !== gate.users.length) {
      gate.users = still;
      showGate();
    }
  }

  return {
    node,
    /// The send gate held a change back: `users` (ids) hold it closed, and `resend()` makes the change again.
    /// Shows the banner and answers the words for the held message ("bob is not verified yet").
    async gateClosed(users, resend) {
      await refresh();
      if (gate) {
        gate.users = [...new Set([...gate.users, ...users])];
        gate.resends.push(resend);
      } else {
        gate = { users: [...users], resends: [resend], node: null };
      }
      showGate();
      return users.map((id) => gateSentence(nameOf(id), (lastRows.find((r) => r.userId === id) || {}).status)).join(" ");
    },
    /// A change went through: whatever the banner said, the gate is clear now.
    gateOpened: () => clearGate(),
    close() {
      for (const o of off) o();
    },
  };
}
