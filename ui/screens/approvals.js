// Approval of a new device on this one: each request the core raises ("approval") is shown with its
// device's name, where it is and its fingerprint, and a button "Approve".
import { el, button } from "../lib/dom.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { onUiEvent } from "../lib/events.js";
import { groupedFingerprint } from "../lib/names.js";

export function approvalsView() {
  const errors = errorRegion();
  const list = el("ul", { attrs: { role: "list", "aria-label": "Devices asking for approval" } });
  const node = el("section", { class: "approvals", hidden: true, attrs: { "aria-label": "Approvals" } },
                  el("h2", { text: "A new device asks to join your account" }), list, errors.node);
  const shown = new Map();
  onUiEvent("approval", (a) => {
    if (shown.has(a.requestId)) return;
    const item = el("li", {},
                    el("span", { text: `${a.deviceName || a.deviceId}${a.near ? ` near ${a.near}` : ""} — fingerprint ${groupedFingerprint(a.fingerprint)}` }),
                    " ",
                    button("Approve", async () => {
                      const done = await attempt(errors, () => call("approve", { requestId: a.requestId }, "approving the device"));
                      if (done !== undefined) resolve(a.requestId);
                    }, { name: "Approve" }));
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
