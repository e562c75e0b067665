// The workspace's ways in, for whom may invite: invite links minted (`mint_invite`) and shown as the links
// people open (`invite_permalink_for`), copied (`write_clipboard`) and, for its managers, listed
// (`list_invites`) and revoked (`revoke_invite`); and, for its managers, the invitations sent to users
// (`list_workspace_invitations`), revoked while pending (`revoke_workspace_invitation`).
import { el, button, replace } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine, exactId } from "../../lib/calls.js";
import { field } from "../../lib/dialog.js";
import { nameOf } from "../../lib/session.js";
import { manages, mayMintLinks, roleLabel, kAdmitModes, kInviteLifetimes } from "../../lib/workspace_rights.js";
import { dateText } from "../../lib/time.js";
import { kPendingStatus } from "../../lib/workspace_rights.js";
import { section, onSubmit } from "./parts.js";

/// The most redemptions a new link can be given here.
const kMaxLinkUses = 1000;

/// The link people open for `token`.
const linkOf = (token) => call("invite_permalink_for", { token }, "making the link");

export function invitationsSection(ws) {
  const errors = errorRegion();
  const status = statusLine();
  const managing = manages(ws);
  const links = el("ul", { class: "rows", attrs: { role: "list", "aria-label": `Invite links of ${ws.name}` } });
  const sent = el("ul", { class: "rows", attrs: { role: "list", "aria-label": `Invitations of ${ws.name}` } });
  const fresh = el("div", { class: "new-link" });

  async function copy(link) {
    const done = await attempt(errors, () => call("write_clipboard", { text: link }, "copying the link"));
    if (done !== undefined) status.say("The link is copied.");
  }

  // ---- minting
  const lifetime = el("select", { attrs: { "aria-label": "Link lasts" } },
                      kInviteLifetimes.map((l, i) => el("option", { value: String(l.seconds), text: l.label, selected: i === 1 })));
  const uses = el("input", { type: "number", min: 1, max: kMaxLinkUses, value: 1, attrs: { "aria-label": "Uses" } });
  const admit = el("select", { attrs: { "aria-label": "Whoever opens it" } },
                   kAdmitModes.map((m) => el("option", { value: m.mode, text: m.label })));
  const mint = el("form", { class: "mint", on: onSubmit(async () => {
    const maxUses = Number(uses.value);
    if (!Number.isInteger(maxUses) || maxUses < 1 || maxUses > kMaxLinkUses)
      return errors.show(`A link can be used from 1 to ${kMaxLinkUses} times.`);
    const minted = await attempt(errors, () => call("mint_invite", {
      workspaceId: ws.id, ttlSeconds: Number(lifetime.value), maxUses, admitMode: admit.value }, "making a link"));
    if (minted === undefined) return;
    const link = await attempt(errors, () => linkOf(minted.token));
    if (link === undefined) return;
    replace(fresh, el("div", { class: "field" }, el("span", { text: "New invite link" }),
                      el("code", { class: "token", text: link,
                                   attrs: { "aria-label": "New invite link", role: "textbox", "aria-readonly": "true" } }),
                      button("Copy link", () => copy(link))),
                 el("p", { class: "note", text: `Until ${dateText(minted.expiresAt)}.` }));
    status.say("A new invite link is ready.");
    if (managing) loadLinks();
  }) }, field("Link lasts", lifetime), field("Uses", uses), field("Whoever opens it", admit),
     el("button", { type: "submit", text: "Create an invite link" }));

  // ---- the lists, for the managers
  async function loadLinks() {
    const invites = await attempt(errors, () => call("list_invites", { workspaceId: ws.id }, "listing the invite links"));
    if (invites === undefined) return;
    const rows = await Promise.all(invites.map(async (i) => {
      const link = await attempt(errors, () => linkOf(i.token));
      const state = i.revoked ? "revoked" : `${i.uses} of ${i.maxUses} uses`;
      return el("li", {},
                el("code", { class: "token", text: link || i.token }),
                el("span", { class: "note", text: ` ${state} · ${(kAdmitModes.find((m) => m.mode === i.admitMode) || { label: i.admitMode }).label}` +
                                              ` · until ${dateText(i.expiresAt)} · by ${nameOf(i.createdBy)}` }),
                el("span", { class: "actions" },
                   link ? button("Copy", () => copy(link), { name: `Copy link ${i.token}` }) : null,
                   i.revoked ? null : button("Revoke", async () => {
                     const done = await attempt(errors, () => call("revoke_invite", { token: i.token }, "revoking the link"));
                     if (done === undefined) return;
                     status.say("The link is revoked: it admits nobody any more.");
                     loadLinks();
                   }, { name: `Revoke link ${i.token}` })));
    }));
    replace(links, ...rows);
    if (!invites.length) links.append(el("li", { class: "empty", text: "No invite links." }));
  }
  async function loadSent() {
    const invitations = await attempt(errors, () => call("list_workspace_invitations", { workspaceId: ws.id },
                                                         "listing the invitations"));
    if (invitations === undefined) return;
    replace(sent, ...invitations.map((i) => {
      const who = nameOf(i.invitee);
      return el("li", {},
                el("span", { class: "row-title", text: who }),
                el("span", { class: "note", text: ` as ${roleLabel(i.role).toLowerCase()} · ${i.status} · by ${nameOf(i.invitedBy)}` +
                                              ` · ${dateText(i.invitedAt)}` }),
                i.message ? el("q", { class: "invitation-message", text: i.message }) : null,
                i.status === kPendingStatus ? el("span", { class: "actions" }, button("Revoke", async () => {
                  const done = await attempt(errors, () => call("revoke_workspace_invitation", { invitationId: exactId(i.id) },
                                                                "revoking the invitation"));
                  if (done === undefined) return;
                  status.say(`The invitation of ${who} is revoked.`);
                  loadSent();
                }, { name: `Revoke the invitation of ${who}` })) : null);
    }));
    if (!invitations.length) sent.append(el("li", { class: "empty", text: "No invitations sent." }));
  }

  if (managing) {
    loadLinks();
    loadSent();
  }
  return section("Invitations", status.node, errors.node,
                 mayMintLinks(ws) ? [el("h4", { text: "Invite links" }), mint, fresh] : null,
                 managing ? [links, el("h4", { text: "Invitations sent" }), sent] : null);
}
