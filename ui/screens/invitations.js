// The ways into a workspace that reach the person: the invitations addressed to them (dialog
// "Invitations", Accept and Decline), and an invite link opened from outside (velnor://invite/<token>,
// dialog "Invitation", which joins).
import { el, button, replace } from "../lib/dom.js";
import { call, errorRegion, attempt, exactId } from "../lib/calls.js";
import { openDialog } from "../lib/dialog.js";
import { nameOf } from "../lib/session.js";
import { roleLabel, kPendingStatus } from "../lib/workspace_rights.js";
import { enterWorkspace } from "../lib/workspaces.js";
import { dateText } from "../lib/time.js";

/// The person's invitations that wait for an answer.
export async function pendingInvitations() {
  const mine = await call("list_my_invitations", {}, "reading your invitations");
  return mine.filter((i) => i.status === kPendingStatus);
}

/// Dialog "Invitations": every invitation addressed to the person, those pending with Accept and Decline.
/// `onAnswered(workspaceId)` runs after an answer (the workspace id when accepted).
export async function invitationsDialog({ onAnswered }) {
  const errors = errorRegion();
  const said = el("p", { class: "note", attrs: { role: "status" } });
  const list = el("ul", { class: "choices", attrs: { role: "list", "aria-label": "Your invitations" } },
                  el("li", { text: "Loading…" }));
  openDialog("Invitations", list, said, errors.node);
  async function load() {
    const mine = await attempt(errors, () => call("list_my_invitations", {}, "reading your invitations"));
    if (mine === undefined) return;
    replace(list, ...mine.map((i) => {
      const ws = i.workspaceName || i.workspaceId;
      const answer = (accept) => async () => {
        const id = await attempt(errors, () => call("respond_to_invitation", { invitationId: exactId(i.id), accept },
                                                    accept ? "accepting the invitation" : "declining the invitation"));
        if (id === undefined) return;
        if (accept) {
          await attempt(errors, () => enterWorkspace(id || i.workspaceId));
          said.textContent = `You joined ${ws}.`;
        } else {
          said.textContent = `You declined the invitation to ${ws}.`;
        }
        onAnswered(accept ? id || i.workspaceId : "");
        load();
      };
      return el("li", { class: "invitation" },
                el("span", { text: `${i.workspaceIcon ? `${i.workspaceIcon} ` : ""}${ws}: ${nameOf(i.invitedBy)} invites you ` +
                                   `as ${roleLabel(i.role).toLowerCase()} (${i.status})` }),
                i.message ? el("q", { class: "invitation-message", text: i.message }) : null,
                i.status === kPendingStatus ? el("span", { class: "actions" },
                  button("Accept", answer(true), { name: `Accept the invitation to ${ws}` }),
                  button("Decline", answer(false), { name: `Decline the invitation to ${ws}` })) : null);
    }));
    if (!mine.length) list.append(el("li", { text: "No invitations." }));
  }
  await load();
}

/// Dialog "Invitation" for an invite link's token: what it leads to (`preview_invite`) and "Join the
/// workspace" (`redeem_invite`), after which the workspace is the chosen one.
export async function inviteLinkDialog(token) {
  const errors = errorRegion();
  const about = el("p", { text: "Reading the invitation…" });
  const said = el("p", { class: "note", attrs: { role: "status" } });
  const join = button("Join the workspace", async () => {
    const result = await attempt(errors, () => call("redeem_invite", { token }, "joining the workspace"));
    if (result === undefined) return;
    if (result.status === "joined") {
      dialog.close();
      await attempt(null, () => enterWorkspace(result.workspaceId));
    } else {
      join.hidden = true;
      said.textContent = `Your request to join waits for the workspace's administrators (${result.status}).`;
    }
  });
  const dialog = openDialog("Invitation", about, said, errors.node, join);
  const preview = await attempt(errors, () => call("preview_invite", { token }, "reading the invitation"));
  if (!preview) {
    about.textContent = "This invitation could not be read.";
    return;
  }
  const until = dateText(preview.expiresAt);
  about.textContent = `An invitation to ${preview.icon ? `${preview.icon} ` : ""}${preview.name || preview.workspaceId}` +
    ` (${preview.status}${until ? `, until ${until}` : ""}). ` +
    (preview.admitMode === "request" ? "Its administrators decide on your request." : "You join at once.");
}
