// The window: the profile's state while it opens, sign-in, then the main view (navigation "Main"; the
// workspace switcher beside the conversation list, and the open conversation, the chosen workspace's page,
// the organisation for its administrators, the settings, the diagnostics), with the links past the chrome
// and the keyboard shortcuts. The outside ways in (a clicked notification, a deep link) open their
// conversation or invitation. A pop-out window (index.html?popout=<conv>) shows that one conversation alone.
import { el, button, replace, readOnlyText } from "./lib/dom.js";
import { call } from "./lib/calls.js";
import { openDialog } from "./lib/dialog.js";
import { onUiEvent, onEvent } from "./lib/events.js";
import { settledProfile } from "./lib/profile.js";
import { session, takeSnapshot, refreshConversations, nameOf, titleOf, kindOf } from "./lib/session.js";
import { loadUnread, arrived, cursorMoved } from "./lib/unread.js";
import { groupedFingerprint } from "./lib/names.js";
import { loadArchived } from "./lib/archive.js";
import { startScheduled } from "./lib/scheduled.js";
import { setPermalinkOpener, permalinkTarget } from "./lib/permalinks.js";
import { diagnosticsView } from "./screens/diagnostics.js";
import { signInView } from "./screens/signin.js";
import { conversationList } from "./screens/conversations.js";
import { conversationView } from "./screens/conversation.js";
import { settingsView } from "./screens/settings.js";
import { approvalsView } from "./screens/approvals.js";
import { workspaceRail } from "./screens/workspaces.js";
import { workspaceView } from "./screens/workspace/workspace.js";
import { organisationView, mayAdministerOrg } from "./screens/organisation.js";
import { inviteLinkDialog } from "./screens/invitations.js";
import { chosenWorkspace, inChosenWorkspace, refreshWorkspaces, onWorkspaces, choose } from "./lib/workspaces.js";
import { connectionBanner } from "./lib/connection.js";
import { startOwnPresence, stopOwnPresence } from "./lib/presence.js";
import { loadSettings, setting } from "./lib/settings_doc.js";
import { loadTrust } from "./lib/trust_state.js";
import { homeView } from "./lib/home.js";
import { playChime } from "./lib/chime.js";
import { onlyChanges, carriedWords } from "./lib/carried.js";
import { listenForShortcuts, shortcutsDialog } from "./screens/shortcuts.js";
import { hasExpired } from "./lib/expiry.js";
import { loadOrgSwitches } from "./lib/org_switches.js";

const root = document.getElementById("app");
/// The most characters of a message's body a notification shows.
const kNotificationBodyChars = 200;
let openConversation = null;
let mainShown = false;
let pendingOpen = null;
/// Stops the main view's keyboard shortcuts (see showMain).
let stopShortcuts = () => {};
/// The conversation a pop-out window shows, from its address; null in the main window.
const popout = new URLSearchParams(location.search).get("popout");
const connection = connectionBanner();

function showOpening(result) {
  const words = result.error ? `The profile's state could not be read: ${result.error}` :
    result.profile.state === "opening" ? "Opening your profile…" : result.line;
  replace(root, el("section", { class: "opening", attrs: { role: "region", "aria-label": "Profile state" } },
                   el("h1", { text: "Velnor" }), el("p", { text: words })));
}

async function start() {
  // The window's colour scheme, which the desktop's own bars would follow (this desktop has none to set).
  call("set_system_bars", { pref: "system", dark: matchMedia("(prefers-color-scheme: dark)").matches })
    .catch((error) => console.error(`set_system_bars: ${error}`));
  for (const command of ["ui_ready", "start_events"]) {
    try {
      await call(command);
    } catch (error) {
      console.error(`${command}: ${error}`);
    }
  }
  const result = await settledProfile(showOpening);
  if (result.error || result.profile.state !== "open") {
    replace(root, diagnosticsView({ onOpened: () => afterOpen() }));
    return;
  }
  await afterOpen();
}

// The account as this device stored it is shown at once (`cached_profile`, no server asked), then the
// device is taken up on the server (`resume`), which the conversations are read again after.
async function afterOpen() {
  let cached = null;
  try {
    cached = await call("cached_profile", {}, "reading your conversations");
  } catch (error) {
    console.error(`cached_profile: ${error}`);
  }
  if (cached) {
    takeSnapshot(cached);
    enter({ refresh: false });
  }
  let snapshot = null;
  try {
    snapshot = await call("resume", {}, "signing in");
  } catch (error) {
    console.error(`resume: ${error}`);
  }
  if (snapshot) {
    takeSnapshot(snapshot);
    if (mainShown) {
      if (main.reread) main.reread();
      else refreshConversations().catch((error) => console.error(`conversations: ${error}`));
      if (!popout) startOwnPresence();
    } else {
      enter();
    }
  } else if (!cached) {
    showSignIn();
  }
}

function enter(options) {
  if (popout) showPopout(popout);
  else showMain(options);
}

function showSignIn(signedOutAs = "") {
  replace(root, signInView({ onSignedIn: signedIn, signedOutAs }));
}

// Signed out: the window goes back to the sign-in, which takes the same account up again with its history.
function signedOut() {
  const user = session.selfUser;
  if (openConversation) openConversation.view.close();
  openConversation = null;
  mainShown = false;
  main.open = null;
  stopShortcuts();
  stopOwnPresence();
  connection.stop();
  showSignIn(user);
}

async function signedIn() {
  let snapshot = null;
  try {
    snapshot = await call("resumed_device", {}, "signing in");
  } catch (error) {
    console.error(`resumed_device: ${error}`);
  }
  if (snapshot) takeSnapshot(snapshot);
  enter();
}

/// A new recovery phrase (the profile's key was just made, or its sidecar written anew) is shown once, in
/// a dialog the person closes once they have written it down.
async function offerRecoveryPhrase() {
  let phrase = null;
  try {
    phrase = await call("take_recovery_code", {}, "reading the new recovery phrase");
  } catch (error) {
    console.error(`take_recovery_code: ${error}`);
  }
  if (!phrase) return;
  const dialog = openDialog("Your recovery phrase",
                            el("p", { text: "Write it down and keep it safe: it is shown only now. With it you can open this profile if the key store loses its key, and a new device of yours can approve itself." }),
                            el("code", { class: "phrase", text: String(phrase), attrs: readOnlyText("Recovery phrase") }),
                            el("p", {}, button("I have written it down", () => dialog.close())));
}

function showMain({ refresh = true } = {}) {
  mainShown = true;
  const content = el("main", { class: "content" });
  const list = conversationList({ onOpen: (conv, at) => open(conv, at), selected: () => openConversation && openConversation.conv });
  const workspaceButton = button("Workspace", () => showWorkspace());
  const organisationButton = button("Organisation", () => showScreen(organisationView()));
  organisationButton.hidden = true;
  const settingsContext = {
    onSignedOut: signedOut,
    openConversation: (conv) => open(conv),
    // A workspace's own notification level is set in its settings.
    openWorkspaceSettings: (wsId) => {
      choose(wsId);
      showWorkspace("Settings");
    },
  };
  const nav = el("nav", { class: "main-nav", attrs: { "aria-label": "Main" } },
                 button("Conversations", () => showConversations()), workspaceButton, organisationButton,
                 button("Settings", () => showScreen(settingsView(settingsContext))),
                 button("Diagnostics", () => showScreen(diagnosticsView())),
                 button("Keyboard shortcuts", () => shortcutsDialog(), { cls: "shortcuts-button" }));
  // The first Tab stops of the page, shown while focused: past the chrome to the open conversation's
  // composer, or to its messages.
  const skip = (text, go) => el("a", { href: "#", class: "skip-link", text,
                                       on: { click: (e) => { e.preventDefault(); if (openConversation) go(openConversation.view); } } });
  const skips = el("div", { class: "skip-links", hidden: true },
                   skip("Skip to the composer", (view) => view.focus()), skip("Skip to the messages", (view) => view.focusMessages()));
  const approvals = approvalsView();
  // The page beside the list that is neither a conversation nor the placeholder (a workspace's, the
  // organisation, settings, diagnostics): closed when another takes its place.
  let screen = null;
  let home = null;
  const rail = workspaceRail({ onChosen: () => chosen() });
  const body = el("div", { class: "main" }, rail.node, list.node, content);
  replace(root, skips, nav, approvals, connection.node, accountBanners, body);
  // The conversation a screen took the place of, and where the focus was in it: "Conversations" opens it
  // again there.
  let left = null;

  function closeConversation({ keep = false } = {}) {
    left = keep && openConversation ? { conv: openConversation.conv, focus: openConversation.view.lastFocus() } : null;
    if (openConversation) openConversation.view.close();
    openConversation = null;
    skips.hidden = true;
  }
  function closeScreen() {
    if (screen && screen.close) screen.close();
    screen = null;
  }
  function leaveHome() {
    if (home) home.stop();
    home = null;
  }
  function showScreen(node, view = null) {
    if (openConversation) closeConversation({ keep: true });
    closeScreen();
    leaveHome();
    screen = view || { node };
    list.render();
    replace(content, node);
  }
  function showConversations() {
    closeScreen();
    if (openConversation) return;
    if (left && session.order.includes(left.conv) && inChosenWorkspace(left.conv)) return open(left.conv, null, { focusAt: left.focus });
    leaveHome();
    home = homeView((conv) => open(conv));
    replace(content, home.node);
  }
  // The chosen workspace's page, from its record as the server gives it now (unless another screen took
  // the place meanwhile).
  async function showWorkspace(section) {
    const opening = el("p", { class: "placeholder", text: "Opening the workspace…" });
    showScreen(opening);
    await refreshWorkspaces().catch((e) => console.error(`workspaces: ${e}`));
    const ws = chosenWorkspace();
    if (!ws || !opening.isConnected) return;
    const view = workspaceView(ws.id, { onOpen: (conv) => open(conv), section });
    showScreen(view.node, { ...view, workspace: ws.id });
    view.focus();
  }
  // Another workspace chosen: its conversations are read again, its page takes the place of the last
  // one's, and a conversation of another workspace gives way to the placeholder.
  function chosen() {
    refreshConversations().catch((e) => console.error(`conversations: ${e}`));
    if (screen && screen.workspace !== undefined) return showWorkspace();
    if (openConversation && !inChosenWorkspace(openConversation.conv)) {
      closeConversation();
      showConversations();
    }
    list.render();
  }
  // Opens `conv` (at the message `at`, when given; in place when it is open already), the focus on its
  // composer, or at `focusAt` (a spot of lib/focus_spot.js).
  function open(conv, at, { focusAt = null } = {}) {
    if (at && openConversation && openConversation.conv === conv) {
      openConversation.view.openAt(at);
      return;
    }
    closeConversation();
    closeScreen();
    leaveHome();
    const view = conversationView(conv, { at, focusAt, onGone: () => { closeConversation(); showConversations(); list.render(); } });
    openConversation = { conv, view };
    skips.hidden = false;
    replace(content, view.node);
    list.render();
    if (!at && !focusAt) view.focus();
    // Its notifications are read with it.
    call("dismiss_notification", { conv }).catch((error) => console.error(`dismiss_notification: ${error}`));
  }
  onWorkspaces(() => { workspaceButton.hidden = !chosenWorkspace(); });
  workspaceButton.hidden = !chosenWorkspace();
  showConversations();
  main.open = open;
  main.refreshWorkspaces = () => rail.refresh();
  stopShortcuts();
  stopShortcuts = listenForShortcuts({
    open: (conv) => open(conv),
    current: () => (openConversation ? openConversation.conv : null),
    listed: () => list.order(),
    search: list.search,
    leave: () => !!openConversation && openConversation.view.leave(),
  });
  setPermalinkOpener(open);
  // What the server holds: the conversations, the workspaces, the archived conversations and the scheduled
  // messages, read at once, or after the stored picture once the device is taken up on the server (which
  // refuses them until then).
  main.reread = () => {
    rail.refresh();
    loadArchived().catch((error) => console.error(`archived conversations: ${error}`));
    // The organisation's switches, which the server gives once the device is taken up.
    loadOrgSwitches();
    startScheduled();
    return refreshConversations().then(() => {
      // The listing has brought the role the organisation is offered by.
      mayAdministerOrg().then((may) => { organisationButton.hidden = !may; });
      return loadUnread();
    }).catch((error) => console.error(`conversations: ${error}`));
  };
  if (refresh) main.reread();
  loadSettings().catch((error) => console.error(`settings: ${error}`));
  loadTrust().catch((error) => console.error(`trust: ${error}`));
  // Presence is told once the device is taken up on the server (after the stored picture, that is later).
  if (refresh) startOwnPresence();
  connection.start();
  offerRecoveryPhrase();
  if (pendingOpen) {
    const { conv, at } = pendingOpen;
    pendingOpen = null;
    open(conv, at);
  }
  takeNotifyOpen();
}

const main = { open: null, refreshWorkspaces: null };

// A pop-out window: the one conversation, nothing around it.
function showPopout(conv) {
  mainShown = true;
  const view = conversationView(conv, { poppedOut: true,
                                        onGone: () => replace(root, el("p", { class: "placeholder", text: "This conversation is gone." })) });
  openConversation = { conv, view };
  replace(root, view.node);
  refreshConversations().catch((error) => console.error(`conversations: ${error}`));
  loadTrust().catch((error) => console.error(`trust: ${error}`));
  loadOrgSwitches();
  view.focus();
}

// ---- live changes the whole window follows
// A new device's first identity, taken on the word of the device that handed it over: shown with the
// fingerprint it took, for the person to compare with the one an existing device shows.
const accountBanners = el("div", { class: "banners account" });
onUiEvent("trust", async (t) => {
  if (t.action !== "identity_adopted") return;
  let fingerprint = "";
  try {
    fingerprint = await call("fingerprint", {}, "reading the fingerprint");
  } catch (error) {
    fingerprint = `(not readable: ${error})`;
  }
  const banner = el("div", { class: "banner", attrs: { role: "alert" } },
                    el("span", { text: "Your account's identity came to this device from one of your other devices. To be sure it was yours, " +
                                       "compare this device's fingerprint, " }),
                    el("code", { class: "fingerprint", text: groupedFingerprint(fingerprint) }),
                    el("span", { text: ", with “Your fingerprint” in Settings → Account and devices on that device. If they are not the same, " +
                                       "remove this device there and sign in again." }),
                    " ", button("Dismiss", () => banner.remove()));
  accountBanners.append(banner);
});

onUiEvent("message", (m) => {
  if (!mainShown) return;
  if (!session.metas.has(m.conversation) && !session.order.includes(m.conversation)) {
    refreshConversations().catch((e) => console.error(`conversations: ${e}`));
  }
  const onScreen = !!openConversation && openConversation.conv === m.conversation && document.hasFocus();
  arrived(m, onScreen);
  // The main window notifies; a pop-out leaves it to the main one.
  if (!onScreen && !popout) notifyOf(m);
});

/// The minute of the local week the notification rules are asked with: day 0 is Monday.
function localWeekMinute(at = new Date()) {
  return ((at.getDay() + 6) % 7) * 24 * 60 + at.getHours() * 60 + at.getMinutes();
}

/// A message from someone else, off screen: the notification the core's rules allow (levels, mutes, quiet
/// hours), which opens its conversation when clicked.
async function notifyOf(m) {
  if (m.senderUser === session.selfUser || m.reactTarget || m.editTarget || m.deleteTarget || m.systemAction || onlyChanges(m)) return;
  try {
    const meta = session.metas.get(m.conversation);
    const decision = await call("evaluate_notification", {
      conv: m.conversation, workspaceId: (meta && meta.workspaceId) || "", isMention: !!m.mentionsSelf,
      localWeekMinute: localWeekMinute() });
    // A disappearing message that expired meanwhile is shown nowhere, a notification included.
    if (!decision || !decision.should_alert || hasExpired(m)) return;
    // The mark the timeline shows, in the same word: only the server names such a sender.
    const sender = m.unverified ? `${nameOf(m.senderUser)} (unverified)` : nameOf(m.senderUser);
    const title = kindOf(m.conversation) === "dm" ? sender : `${sender} in ${titleOf(m.conversation)}`;
    const body = m.undecryptable ? "A message that could not be decrypted" :
      carriedWords(m) || (m.attachment ? "Sent a file" : (m.body || "").slice(0, kNotificationBodyChars));
    // The sound the person chose: the desktop's own, or Velnor's chime played here (the toast then silent).
    const sound = !!setting("play_sound", true);
    const chime = sound && setting("sound_choice", "chime") !== "system";
    await call("notify", { title, body, sound, chime, conv: m.conversation });
    if (chime) playChime();
  } catch (error) {
    console.error(`notification: ${error}`);
  }
}
onUiEvent("readCursor", (c) => cursorMoved(c.conversation, c.lastReadMs));
for (const kind of ["membership", "conversationArchived", "deleted", "history", "workspaceMembership"]) {
  onUiEvent(kind, () => { if (mainShown) refreshConversations().catch((e) => console.error(`conversations: ${e}`)); });
}
// Someone else changed the person's place in a workspace (added, removed, a new role).
onUiEvent("workspaceMembership", () => { if (mainShown && main.refreshWorkspaces) main.refreshWorkspaces(); });
onUiEvent("localState", (s) => {
  if (mainShown && s.scope === "conversations") refreshConversations().catch((e) => console.error(`conversations: ${e}`));
});

// ---- outside ways in
function openFromOutside(conv, at) {
  if (!conv) return;
  if (mainShown && main.open) main.open(conv, at);
  else pendingOpen = { conv, at };
}
async function takeNotifyOpen() {
  try {
    const pending = await call("take_pending_notify_open");
    if (pending) openFromOutside(typeof pending === "string" ? pending : pending.conversation || pending.conv);
  } catch (error) {
    console.error(`take_pending_notify_open: ${error}`);
  }
}
onEvent("velnor://notify-open", (payload) => {
  openFromOutside(typeof payload === "string" ? payload : payload && (payload.conversation || payload.conv));
});
onEvent("velnor://open-url", (url) => {
  // A message link opens its conversation at the message; velnor://invite/<token> shows the invitation
  // with the way to join its workspace.
  try {
    const link = new URL(String(url));
    const parts = link.pathname.split("/").filter(Boolean);
    const message = permalinkTarget(String(url));
    if (message) openFromOutside(message.conv, message.at);
    else if (link.hostname === "invite" && parts.length && mainShown) inviteLinkDialog(decodeURIComponent(parts.join("/")));
  } catch (error) {
    console.error(`open-url: ${error}`);
  }
});

start();
