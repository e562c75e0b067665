// The requests to join the workspace (`list_join_requests`), for its managers: each pending one approved or
// rejected (`decide_join_request`), the decided ones with who decided them.
import { el, button, replace } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine, exactId } from "../../lib/calls.js";
import { nameOf } from "../../lib/session.js";
import { dateText } from "../../lib/time.js";
import { kPendingStatus } from "../../lib/workspace_rights.js";
import { section } from "./parts.js";

export function joinRequestsSection(ws) {
  const errors = errorRegion();
  const status = statusLine();
  const list = el("ul", { class: "rows", attrs: { role: "list", "aria-label": `Join requests of ${ws.name}` } });

  async function load() {
    const requests = await attempt(errors, () => call("list_join_requests", { workspaceId: ws.id },
                                                      "listing the join requests"));
    if (requests === undefined) return;
    replace(list, ...requests.map((r) => {
      const who = nameOf(r.userId);
      const decide = (approve) => async () => {
        const done = await attempt(errors, () => call("decide_join_request", { requestId: exactId(r.id), approve },
                                                      approve ? "approving the request" : "rejecting the request"));
        if (done === undefined) return;
        status.say(approve ? `${who} is a member of ${ws.name} now.` : `The request of ${who} is rejected.`);
        load();
      };
      const decided = r.decidedBy ? ` by ${nameOf(r.decidedBy)} ${dateText(r.decidedAt)}` : "";
      return el("li", {},
                el("span", { class: "row-title", text: who }),
                el("span", { class: "note", text: ` asked ${dateText(r.requestedAt)} · ${r.status}${decided}` }),
                r.message ? el("q", { class: "invitation-message", text: r.message }) : null,
                r.status === kPendingStatus
                  ? el("span", { class: "actions" }, button("Approve", decide(true), { name: `Approve ${who}` }),
                       button("Reject", decide(false), { name: `Reject ${who}` }))
                  : null);
    }));
    if (!requests.length) list.append(el("li", { class: "empty", text: "No requests to join." }));
  }
  load();
  return section("Join requests", status.node, errors.node, list);
}
