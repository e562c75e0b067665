// Trust in one conversation: the members not verified, each with "Verify <name>" (the user's fingerprint
// from `verify_user` beside the devices' from `members_of`, marked verified with `mark_verified`); the
// send gate's hold ("trust_gate:<users>") with the way to send anyway (`acknowledge_send`); and an
// identity change or conflict shown as a banner until it is dealt with.
import { el, button, replace } from "../lib/dom.js";
import { call, attempt, errorRegion } from "../lib/calls.js";
import { openDialog } from "../lib/dialog.js";
import { onUiEvent } from "../lib/events.js";
import { nameOf, session } from "../lib/session.js";

/// The trust actions shown as a banner, with their words.
const kIdentityNotices = {
  identity_changed: (name) => `${name}'s identity key changed. Compare fingerprints before you trust new messages.`,
  identity_conflict: (name) => `${name}'s devices do not agree on one identity. Compare fingerprints and remove a device you do not know.`,
};

/// The panel of `conv`; `errors` shows what a send-anyway could not do, and `refocus()` takes the focus
/// when what held it is gone (the Verify button of a member now verified).
export function trustPanel(conv, errors, { refocus } = {}) {
  const members = el("div", { class: "trust-members" });
  const banners = el("div", { class: "banners" });
  const node = el("div", { class: "trust" }, banners, members);

  async function refresh() {
    const rows = await attempt(null, () => call("conversation_trust", { conv }, "reading the members' trust"));
    if (!rows) return;
    replace(members, ...rows.filter((r) => !r.isSelf && r.userId && r.status !== "verified")
      .map((r) => el("span", { class: "member" },
                     el("span", { text: `${nameOf(r.userId)}: ${r.status}` }), " ",
                     button(`Verify ${nameOf(r.userId)}`, () => verify(r.userId)))));
  }

  function verify(userId) {
    const dialogErrors = errorRegion();
    const body = el("div", {}, el("p", { text: "Loading fingerprints…" }));
    const dialog = openDialog(`Verify ${nameOf(userId)}`, body, dialogErrors.node);
    attempt(dialogErrors, async () => {
      const fingerprint = await call("verify_user", { userId }, "reading the fingerprint");
      const devices = await call("members_of", { conv }, "reading the devices");
      replace(body,
              el("p", { text: `Compare this fingerprint with the one ${nameOf(userId)} sees on their device:` }),
              el("p", { class: "fingerprint", text: String(fingerprint), attrs: { "aria-label": "Fingerprint" } }),
              button("They match: mark verified", async () => {
                const done = await attempt(dialogErrors, async () => {
                  const rows = await call("conversation_trust", { conv });
                  const user = rows.find((r) => r.userId === userId);
                  const ids = new Set(user ? user.devices.map((d) => d.deviceId) : []);
                  for (const d of devices.filter((x) => ids.has(x.deviceId)))
                    await call("mark_verified", { deviceId: d.deviceId, fingerprint: d.fingerprint }, "marking verified");
                  return true;
                });
                if (done) {
                  dialog.close();
                  await refresh();
                  if (refocus && (!document.activeElement || document.activeElement === document.body)) refocus();
                }
              }));
    });
  }

  const off = [
    onUiEvent("trust", (t) => {
      if (t.conversation && t.conversation !== conv && !t.conversation.startsWith("self:")) return;
      const words = kIdentityNotices[t.action];
      if (words) {
        const banner = el("div", { class: "banner", attrs: { role: "alert" } },
                          el("span", { text: words(nameOf(t.user)) }), " ",
                          t.user && t.user !== session.selfUser ? button(`Verify ${nameOf(t.user)}`, () => verify(t.user)) : null,
                          button("Dismiss", () => banner.remove()));
        banners.append(banner);
      }
      refresh();
    }),
    onUiEvent("trustdoc", () => refresh()),
    onUiEvent("membership", (m) => { if (m.conversation === conv) refresh(); }),
  ];
  refresh();

  return {
    node,
    /// The send gate held a message back: says so in words with the command's text, and offers to send anyway.
    gateClosed(errorText, resend) {
      const users = errorText.slice("trust_gate:".length).split(",").filter(Boolean).map(nameOf);
      const banner = el("div", { class: "banner", attrs: { role: "alert" } },
                        el("span", { text: `${errorText} — not sent: ${users.join(", ")} ${users.length > 1 ? "are" : "is"} not verified.` }),
                        " ",
                        button("Send anyway", async () => {
                          const done = await attempt(errors, () => call("acknowledge_send", { conv }, "allowing the send"));
                          if (done === undefined) return;
                          banner.remove();
                          resend();
                        }),
                        users.length === 1 ? button(`Verify ${users[0]}`, () => verify(errorText.slice(11).split(",")[0])) : null);
      banners.append(banner);
    },
    close() {
      for (const o of off) o();
    },
  };
}
