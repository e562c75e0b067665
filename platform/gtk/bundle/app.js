// The window: the profile's state while it opens, sign-in, then the main view (navigation "Main" with the
// conversation list and the open conversation, the settings, the diagnostics). The outside ways in (a
// clicked notification, a deep link) open their conversation.
import { el, button, replace } from "./lib/dom.js";
import { call } from "./lib/calls.js";
import { onUiEvent, onEvent } from "./lib/events.js";
import { settledProfile } from "./lib/profile.js";
import { session, takeSnapshot, refreshConversations } from "./lib/session.js";
import { loadUnread, arrived, cursorMoved } from "./lib/unread.js";
import { diagnosticsView } from "./screens/diagnostics.js";
import { signInView } from "./screens/signin.js";
import { conversationList } from "./screens/conversations.js";
import { conversationView } from "./screens/conversation.js";
import { settingsView } from "./screens/settings.js";
import { approvalsView } from "./screens/approvals.js";

const root = document.getElementById("app");
let openConversation = null;
let mainShown = false;
let pendingOpen = null;

function showOpening(result) {
  const words = result.error ? `The profile's state could not be read: ${result.error}` :
    result.profile.state === "opening" ? "Opening your profile…" : result.line;
  replace(root, el("section", { class: "opening", attrs: { role: "region", "aria-label": "Profile state" } },
                   el("h1", { text: "Velnor" }), el("p", { text: words })));
}

async function start() {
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

async function afterOpen() {
  let snapshot = null;
  try {
    snapshot = await call("resume", {}, "signing in");
  } catch (error) {
    console.error(`resume: ${error}`);
  }
  if (snapshot) {
    takeSnapshot(snapshot);
    showMain();
  } else {
    replace(root, signInView({ onSignedIn: signedIn }));
  }
}

async function signedIn() {
  let snapshot = null;
  try {
    snapshot = await call("resumed_device", {}, "signing in");
  } catch (error) {
    console.error(`resumed_device: ${error}`);
  }
  if (snapshot) takeSnapshot(snapshot);
  showMain();
}

function showMain() {
  mainShown = true;
  const content = el("div", { class: "content" });
  const list = conversationList({ onOpen: (conv) => open(conv), selected: () => openConversation && openConversation.conv });
  const nav = el("nav", { class: "main-nav", attrs: { "aria-label": "Main" } },
                 button("Conversations", () => showConversations()),
                 button("Settings", () => showScreen(settingsView())),
                 button("Diagnostics", () => showScreen(diagnosticsView())));
  const approvals = approvalsView();
  const body = el("div", { class: "main" }, list.node, content);
  replace(root, nav, approvals, accountBanners, body);

  function closeConversation() {
    if (openConversation) openConversation.view.close();
    openConversation = null;
  }
  function showScreen(node) {
    closeConversation();
    list.render();
    replace(content, node);
  }
  function showConversations() {
    if (!openConversation) replace(content, el("p", { class: "placeholder", text: "Choose a conversation, or start one." }));
  }
  function open(conv) {
    closeConversation();
    const view = conversationView(conv, { onGone: () => { closeConversation(); showConversations(); list.render(); } });
    openConversation = { conv, view };
    replace(content, view.node);
    list.render();
    view.focus();
  }
  showConversations();
  main.open = open;
  refreshConversations().then(loadUnread).catch((error) => console.error(`conversations: ${error}`));
  if (pendingOpen) {
    const conv = pendingOpen;
    pendingOpen = null;
    open(conv);
  }
  takeNotifyOpen();
}

const main = { open: null };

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
                    el("span", { text: "This device took the account's identity on another device's word. Its fingerprint is " }),
                    el("code", { class: "fingerprint", text: String(fingerprint) }),
                    el("span", { text: ". Compare it with the one an existing device shows in Settings; if they differ, remove this device." }),
                    " ", button("Dismiss", () => banner.remove()));
  accountBanners.append(banner);
});

onUiEvent("message", (m) => {
  if (!mainShown) return;
  if (!session.metas.has(m.conversation) && !session.order.includes(m.conversation)) {
    refreshConversations().catch((e) => console.error(`conversations: ${e}`));
  }
  arrived(m, !!openConversation && openConversation.conv === m.conversation && document.hasFocus());
});
onUiEvent("readCursor", (c) => cursorMoved(c.conversation, c.lastReadMs));
for (const kind of ["membership", "conversationArchived", "deleted", "history", "workspaceMembership"]) {
  onUiEvent(kind, () => { if (mainShown) refreshConversations().catch((e) => console.error(`conversations: ${e}`)); });
}
onUiEvent("localState", (s) => {
  if (mainShown && s.scope === "conversations") refreshConversations().catch((e) => console.error(`conversations: ${e}`));
});

// ---- outside ways in
function openFromOutside(conv) {
  if (!conv) return;
  if (mainShown && main.open) main.open(conv);
  else pendingOpen = conv;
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
  // velnor://msg/<conversation>/<message> opens the conversation; an invite is shown as it is.
  try {
    const link = new URL(String(url));
    const parts = link.pathname.split("/").filter(Boolean).map(decodeURIComponent);
    if (link.hostname === "msg" && parts.length) openFromOutside(parts[0]);
  } catch (error) {
    console.error(`open-url: ${error}`);
  }
});

start();
