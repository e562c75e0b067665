// One workspace's page (region "Workspace <name>"): the sections its members reach (navigation "Workspace
// sections"), each offered as the person's role allows: the channels, the members, the directory, the
// invitations and invite links, the join requests, the person's profile and the settings. A change of
// the person's role (the server's push) draws the page again with what the new role is offered.
import { el, replace } from "../../lib/dom.js";
import { session } from "../../lib/session.js";
import { workspaceOf, onWorkspaces, workspaceLabel } from "../../lib/workspaces.js";
import { manages, invitableRoles, roleSentence } from "../../lib/workspace_rights.js";
import { channelsSection } from "./channels.js";
import { membersSection } from "./members.js";
import { directorySection } from "./directory.js";
import { invitationsSection } from "./invitations.js";
import { joinRequestsSection } from "./join_requests.js";
import { profileSection } from "./profile.js";
import { settingsSection } from "./settings.js";

/// The sections, in the order offered, with who is offered each.
const kSections = [
  { name: "Channels", offered: () => true, make: channelsSection },
  { name: "Members", offered: () => true, make: membersSection },
  { name: "Directory", offered: () => true, make: directorySection },
  { name: "Invitations", offered: (ws) => manages(ws) || invitableRoles(ws).length > 0, make: invitationsSection },
  { name: "Join requests", offered: manages, make: joinRequestsSection },
  { name: "Your profile", offered: () => true, make: profileSection },
  { name: "Settings", offered: () => true, make: settingsSection },
];

/// The page of the workspace `wsId`; `onOpen(convId)` opens a conversation; `section` names the section
/// shown first (the channels when none is named or it is not offered).
export function workspaceView(wsId, { onOpen, section: first = "Channels" }) {
  const heading = el("h2");
  const role = el("p", { class: "note" });
  const nav = el("nav", { class: "section-nav", attrs: { "aria-label": "Workspace sections" } });
  const body = el("div", { class: "workspace-section" });
  const node = el("section", { class: "workspace-page", attrs: { role: "region" } },
                  el("header", { class: "workspace-header" }, heading, role), nav, body);
  let shown = first;
  let drawnFor = "";

  function draw() {
    const ws = workspaceOf(wsId);
    node.setAttribute("aria-label", ws ? `Workspace ${ws.name || ws.slug}` : "Workspace");
    if (!ws) {
      heading.textContent = "Workspace";
      role.textContent = "You are no longer a member of this workspace.";
      replace(nav);
      replace(body);
      return;
    }
    heading.textContent = workspaceLabel(ws);
    role.textContent = roleSentence(ws.yourRole);
    const offered = kSections.filter((s) => s.offered(ws));
    if (!offered.some((s) => s.name === shown)) shown = offered[0].name;
    const focused = nav.contains(document.activeElement) ? document.activeElement.textContent : null;
    replace(nav, ...offered.map((s) => el("button", {
      type: "button", text: s.name, class: s.name === shown ? "current" : null,
      attrs: { "aria-current": s.name === shown ? "true" : null },
      on: { click: () => { shown = s.name; draw(); } } })));
    if (focused) [...nav.children].find((b) => b.textContent === focused)?.focus();
    // A section is made again when it is chosen or when what the person is offered changed.
    const key = JSON.stringify([shown, ws.yourRole, ws.restrictInviteMember, ws.restrictInviteGuest, ws.name, ws.icon]);
    if (key === drawnFor) return;
    drawnFor = key;
    const section = offered.find((s) => s.name === shown);
    replace(body, section.make(ws, { onOpen, selfUser: session.selfUser }));
  }

  const off = onWorkspaces(draw);
  draw();
  return { node, close: off, focus: () => { const first = nav.querySelector("button"); if (first) first.focus(); } };
}
