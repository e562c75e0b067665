// The workspace switcher beside the conversation list (navigation "Workspaces"): the person's workspaces in
// their order, the chosen one marked, archived ones apart; "New workspace", "Join a workspace", the person's
// own invitations and the order of the workspaces.
import { el, button, replace, counted } from "../lib/dom.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { openDialog, field } from "../lib/dialog.js";
import { session } from "../lib/session.js";
import { orderedWorkspaces, isArchived, refreshWorkspaces, setWorkspaceOrder, choose, onWorkspaces, enterWorkspace,
         workspaceOf, workspaceLabel, workspaceTile } from "../lib/workspaces.js";
import { kJoinPolicies } from "../lib/workspace_rights.js";
import { invitationsDialog, pendingInvitations } from "./invitations.js";
import { iconButton } from "../lib/icons.js";

/// The address a workspace's name suggests: lower case, words joined by "-".
export function slugOf(name) {
  return name.toLowerCase().normalize("NFKD").replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "");
}

/// The switcher; `onChosen()` runs when the person chooses a workspace.
export function workspaceRail({ onChosen }) {
  const errors = errorRegion();
  const list = el("ul", { class: "workspaces", attrs: { role: "list", "aria-label": "Workspaces" } });
  const archivedList = el("ul", { class: "workspaces", attrs: { role: "list", "aria-label": "Archived workspaces" } });
  const archived = el("details", { class: "archived", hidden: true }, el("summary", { text: "Archived" }), archivedList);
  const invitations = iconButton("invitations", "Invitations",
                                 () => invitationsDialog({ onAnswered: (id) => { if (id) pick(id); countInvitations(); } }));
  const invitationCount = el("span", { class: "count-badge", hidden: true, attrs: { "aria-hidden": "true" } });
  invitations.append(invitationCount);
  const reorder = iconButton("reorder", "Reorder workspaces", () => reorderDialog());

  function pick(id) {
    choose(id);
    onChosen();
  }
  function entry(ws) {
    const current = ws.id === session.workspaceId;
    return el("li", {}, el("button", { type: "button", class: current ? "workspace current" : "workspace",
                                       text: workspaceTile(ws), title: workspaceLabel(ws),
                                       attrs: { "aria-label": workspaceLabel(ws), "aria-current": current ? "true" : null,
                                                "data-workspace": ws.id },
                                       on: { click: () => pick(ws.id) } }));
  }
  function render() {
    // The focus stays on the workspace it was on, for whoever works by keyboard.
    const focused = node.contains(document.activeElement) ? document.activeElement.dataset.workspace : undefined;
    const all = orderedWorkspaces();
    replace(list, ...all.filter((w) => !isArchived(w.id)).map(entry));
    const old = all.filter((w) => isArchived(w.id));
    archived.hidden = old.length === 0;
    replace(archivedList, ...old.map(entry));
    // Said to whoever listens: the narrow rail has no room for the words, and "New workspace" stands below.
    if (!all.length) list.append(el("li", { class: "sr-only", text: "No workspace yet." }));
    reorder.hidden = all.length < 2;
    const again = focused && node.querySelector(`[data-workspace="${CSS.escape(focused)}"]`);
    if (again) again.focus();
  }
  async function countInvitations() {
    const pending = await attempt(null, () => pendingInvitations());
    const n = pending ? pending.length : 0;
    const name = n ? `Invitations, ${n} pending` : "Invitations";
    invitations.setAttribute("aria-label", name);
    invitations.title = name;
    invitationCount.textContent = n ? String(n) : "";
    invitationCount.hidden = !n;
  }

  const node = el("nav", { class: "rail", attrs: { "aria-label": "Workspaces" } },
                  el("h2", { class: "sr-only", text: "Workspaces" }), list, archived,
                  el("div", { class: "rail-actions" },
                     iconButton("plus", "New workspace", () => newWorkspaceDialog(pick)),
                     iconButton("join", "Join a workspace", () => joinWorkspaceDialog(pick)),
                     invitations, reorder),
                  errors.node);
  /// Reads the workspaces and the pending invitations from the server (the main view asks once the device
  /// is taken up on it, and after a change of membership).
  async function refresh() {
    await attempt(errors, () => refreshWorkspaces());
    await countInvitations();
  }

  onWorkspaces(render);
  render();
  return { node, render, refresh };
}

function newWorkspaceDialog(pick) {
  const errors = errorRegion();
  const name = el("input", { type: "text", attrs: { "aria-label": "Workspace name" } });
  const slug = el("input", { type: "text", attrs: { "aria-label": "Workspace address" } });
  const icon = el("input", { type: "text", maxLength: 8, attrs: { "aria-label": "Icon" } });
  let slugTouched = false;
  name.addEventListener("input", () => { if (!slugTouched) slug.value = slugOf(name.value); });
  slug.addEventListener("input", () => { slugTouched = true; });
  const create = async (e) => {
    e.preventDefault();
    if (!name.value.trim()) {
      errors.show("Enter the workspace's name.");
      return;
    }
    const id = await attempt(errors, () => call("create_workspace", {
      slug: slug.value.trim(), name: name.value.trim(), icon: icon.value.trim() }, "creating the workspace"));
    if (id === undefined) return;
    dialog.close();
    await attempt(null, () => enterWorkspace(id));
    pick(id);
  };
  const dialog = openDialog("New workspace",
                            el("form", { on: { submit: create } }, field("Workspace name", name),
                               field("Workspace address", slug), field("Icon", icon),
                               el("button", { type: "submit", text: "Create workspace" })),
                            errors.node);
}

async function joinWorkspaceDialog(pick) {
  const errors = errorRegion();
  const message = el("input", { type: "text", attrs: { "aria-label": "Message to its administrators" } });
  const said = el("p", { class: "note", attrs: { role: "status" } });
  const list = el("ul", { class: "choices", attrs: { role: "list", "aria-label": "Workspaces you may join" } },
                  el("li", { text: "Loading…" }));
  openDialog("Join a workspace", list, field("Message to its administrators", message), said, errors.node);
  const joinable = await attempt(errors, () => call("list_joinable_workspaces", {}, "listing the workspaces you may join"));
  replace(list);
  if (joinable === undefined) return;
  const policy = (p) => (kJoinPolicies.find((x) => x.policy === p) || { label: p }).label;
  replace(list, ...joinable.map((w) => {
    // Whoever the rules take, or a workspace open to all, joins at once; anyone else asks.
    const atOnce = w.ruleMatch || w.joinPolicy === "open";
    const name = w.name || w.slug;
    return el("li", {},
              el("span", { text: `${w.icon ? `${w.icon} ` : ""}${name} · ${counted(w.memberCount, "member")} · ${policy(w.joinPolicy)}` }), " ",
              button(atOnce ? "Join" : "Ask to join", async () => {
                const request = await attempt(errors, () => call("request_join_workspace",
                  { slug: w.slug, message: message.value.trim() }, "asking to join"));
                if (request === undefined) return;
                await attempt(errors, () => enterWorkspace(w.id));
                if (workspaceOf(w.id)) {
                  said.textContent = `You joined ${name}.`;
                  pick(w.id);
                } else {
                  said.textContent = `You asked to join ${name}; its administrators decide.`;
                }
              }, { name: `${atOnce ? "Join" : "Ask to join"} ${name}` }));
  }));
  if (!joinable.length) list.append(el("li", { text: "No workspace you may join." }));
}

function reorderDialog() {
  const errors = errorRegion();
  const list = el("ol", { class: "choices", attrs: { "aria-label": "Order of workspaces" } });
  // Drawn again after each move, the focus on the moved workspace's button of the same way (else its other).
  function render(moved, way) {
    const all = orderedWorkspaces();
    const ids = all.map((w) => w.id);
    const move = async (i, by) => {
      const next = [...ids];
      [next[i], next[i + by]] = [next[i + by], next[i]];
      await attempt(errors, () => setWorkspaceOrder(next));
      render(ids[i], by < 0 ? "up" : "down");
    };
    replace(list, ...all.map((w, i) => el("li", {},
      el("span", { text: workspaceLabel(w) }), " ",
      i > 0 ? button("Up", () => move(i, -1), { name: `Move ${workspaceLabel(w)} up` }) : null,
      i + 1 < all.length ? button("Down", () => move(i, 1), { name: `Move ${workspaceLabel(w)} down` }) : null)));
    const item = moved && list.children[ids.indexOf(moved)];
    const buttons = item ? [...item.querySelectorAll("button")] : [];
    const again = buttons.find((b) => b.getAttribute("aria-label").endsWith(` ${way}`)) || buttons[0];
    if (again) again.focus();
  }
  render();
  openDialog("Reorder workspaces", list, errors.node);
}
