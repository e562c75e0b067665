// Approval of a new device on this one: each request the core raises ("approval") is shown with its
// device's name, where it is, since when it asks and its fingerprint, and both answers: "Approve", and
// "Deny", which removes the device (`remove_device`).
import { el, button } from "../lib/dom.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { onUiEvent } from "../lib/events.js";
import { groupedFingerprint } from "../lib/names.js";
import { confirmDialog } from "../lib/dialog.js";
import { timeLabel } from "../lib/time.js";

export function approvalsView() {
  const errors = errorRegion();
  const list = el("ul", { attrs: { role: "list", "aria-label": "Devices asking for approval" } });
  const node = el("section", { class: "approvals", hidden: true, attrs: { "aria-label": "Approvals" } },
                  el("h2", { text: "A new device asks to join your account" }), list, errors.node);
  const shown = new Map();
  onUiEvent("approval", (a) => {
    if (shown.has(a.requestId)) return;
    // The device told apart from the account's others: the name it registered with, where it is, when it
    // asked, and its fingerprint to compare with the one it shows.
    const name = a.deviceName || "A device without a name";
    const item = el("li", { class: "approval-request" },
                    el("span", { text: `${name}${a.near ? ` near ${a.near}` : ""}, asking since ${timeLabel(Date.now())}. ` +
                                       `Its fingerprint: ${groupedFingerprint(a.fingerprint)}.` }),
                    " ",
                    el("span", { class: "actions" },
                       button("Approve", async () => {
                         const done = await attempt(errors, () => call("approve", { requestId: a.requestId }, "approving the device"));
                         if (done !== undefined) resolve(a.requestId);
                       }, { name: "Approve" }),
                       // Denying takes the device off the account: the server is told it is gone, and it
                       // can neither read nor send as the person.
                       button("Deny", () => confirmDialog(`Deny ${name}`,
                         `${name} will not join your account: it is removed, and can neither read your messages nor send as you. If it is yours, sign in on it again.`,
                         "Deny it", async () => {
                           const done = await attempt(errors, () => call("remove_device", { deviceId: a.deviceId }, "denying the device"));
                           if (done !== undefined) resolve(a.requestId);
                         }), { name: "Deny" })));
    shown.set(a.requestId, item);
    list.append(item);
    node.hidden = false;
  });
  function resolve(requestId) {
    const item = shown.get(requestId);
    if (item) item.remove();
    shown.delete(requestId);
    node.hidden = shown.size === 0;
  }
  onUiEvent("approvalResolved", (r) => resolve(r.requestId));
  return node;
}
