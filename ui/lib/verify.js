// The fingerprint comparison that verifies a member: dialog "Verify <name>", opened from a conversation's
// trust line, its send gate's banner and the person's page.
import { el, button, replace } from "./dom.js";
import { call, attempt, errorRegion } from "./calls.js";
import { openDialog } from "./dialog.js";
import { nameOf } from "./session.js";
import { groupedFingerprint } from "./names.js";

/// The fingerprint comparison for `userId` in `conv` (dialog "Verify <name>": the user's fingerprint from
/// `verify_user`, their devices from `members_of`), marked verified with `mark_verified` when the person
/// says they match; `onVerified()` follows.
export function verifyUser(conv, userId, onVerified = () => {}) {
  const dialogErrors = errorRegion();
  const body = el("div", {}, el("p", { text: "Loading fingerprints…" }));
  const dialog = openDialog(`Verify ${nameOf(userId)}`, body, dialogErrors.node);
  attempt(dialogErrors, async () => {
    const fingerprint = await call("verify_user", { userId }, "reading the fingerprint");
    const devices = await call("members_of", { conv }, "reading the devices");
    replace(body,
            el("p", { text: `Compare this fingerprint with the one ${nameOf(userId)} sees on their device:` }),
            el("p", { class: "fingerprint", text: groupedFingerprint(fingerprint), attrs: { "aria-label": "Fingerprint" } }),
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
                await onVerified();
              }
            }));
  });
}
