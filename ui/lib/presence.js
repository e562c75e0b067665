// Presence. The person's own: the window tells the server whether a window of theirs is in use
// (`self_presence`: focused while the window is in front and had input within the away timeout; snoozed
// while do-not-disturb is in force), each time that changes and once a minute. Others': a badge shows a
// user's state in words beside their name, kept up to date from `list_user_presence`, asked for the users
// shown when a badge appears, when the window comes to the front, when one of them writes or types, and
// every kPresenceRefreshMs; a conversation of more members says who of them is online. The server decides
// every state; the page only shows it.
import { el } from "./dom.js";
import { call } from "./calls.js";
import { onUiEvent } from "./events.js";
import { nameOf, session } from "./session.js";
import { setting, onSettings } from "./settings_doc.js";

/// How often the shown users' presence is asked for again.
export const kPresenceRefreshMs = 20000;
/// How often the window looks whether the person has gone idle.
const kIdleCheckMs = 60000;

/// A presence state in words, by the server's state text.
const kStateWords = { active: "active", away: "away", dnd: "do not disturb", offline: "offline" };

export function presenceWords(p) {
  if (!p) return "";
  const state = kStateWords[p.state] || String(p.state || "unknown");
  return p.snoozed ? `${state}, notifications snoozed` : state;
}

// ---- the person's own presence
let awayAfterMinutes = 0;
let lastInput = Date.now();
let lastReport = null;
let reporting = false;
let idleTimer = null;

function ownState() {
  const idle = awayAfterMinutes > 0 && Date.now() - lastInput >= awayAfterMinutes * 60000;
  const dnd = Number(setting("global_dnd_until", 0)) > Date.now();
  return { focused: document.hasFocus() && !document.hidden && !idle, snoozed: dnd };
}

async function report(force = false) {
  if (!reporting) return;
  const now = ownState();
  if (!force && lastReport && lastReport.focused === now.focused && lastReport.snoozed === now.snoozed) return;
  lastReport = now;
  try {
    await call("self_presence", now, "telling the server you are here");
  } catch (error) {
    lastReport = null;
    console.error(`self_presence: ${error}`);
  }
}

/// Notes the person's presence settings as the server answered them ({mode, awayAfterMinutes}).
export function noteOwnPresenceSettings(settings) {
  if (settings && Number.isInteger(settings.awayAfterMinutes)) awayAfterMinutes = settings.awayAfterMinutes;
  report();
}

/// Starts telling the server of the person's presence (after sign-in).
export function startOwnPresence() {
  reporting = true;
  lastReport = null;
  call("get_presence_settings", {}, "reading your presence settings").then(noteOwnPresenceSettings)
    .catch((error) => console.error(`get_presence_settings: ${error}`));
  report(true);
  clearInterval(idleTimer);
  idleTimer = setInterval(() => report(true), kIdleCheckMs);
}

/// Stops it (on sign-out).
export function stopOwnPresence() {
  reporting = false;
  clearInterval(idleTimer);
}

const noteInput = () => {
  const wasIdle = lastReport && !lastReport.focused;
  lastInput = Date.now();
  if (wasIdle) report();
};
for (const type of ["keydown", "pointerdown", "wheel"]) window.addEventListener(type, noteInput, { capture: true, passive: true });
window.addEventListener("focus", () => { lastInput = Date.now(); report(); });
window.addEventListener("blur", () => report());
document.addEventListener("visibilitychange", () => report());
onSettings(() => report());

// ---- others' presence
const known = new Map();     // user id → {state, snoozed}
const badges = new Set();    // {node, userId}
let refreshTimer = null;
let asked = false;

function draw(badge) {
  const p = known.get(badge.userId);
  badge.node.textContent = presenceWords(p);
  badge.node.dataset.state = p ? String(p.state) : "";
  badge.node.hidden = !p;
}

async function refresh() {
  asked = false;
  for (const badge of [...badges]) if (!badge.node.isConnected) badges.delete(badge);
  const users = [...new Set([...badges].map((b) => b.userId))];
  if (!users.length) return;
  try {
    const answer = await call("list_user_presence", { users }, "reading who is around");
    for (const id of users) {
      if (answer && answer[id]) known.set(id, answer[id]);
      else known.delete(id);
    }
  } catch (error) {
    console.error(`list_user_presence: ${error}`);
    return;
  }
  for (const badge of badges) draw(badge);
}

function refreshSoon() {
  if (asked) return;
  asked = true;
  setTimeout(refresh, 0);
}

/// A badge with the user's presence in words (a status named "Presence of <name>"), kept up to date
/// while it is in the page.
export function presenceBadge(userId) {
  const node = el("span", { class: "presence", hidden: true,
                            attrs: { role: "status", "aria-label": `Presence of ${nameOf(userId)}` } });
  const badge = { node, userId };
  badges.add(badge);
  draw(badge);
  refreshSoon();
  if (!refreshTimer) refreshTimer = setInterval(() => { if (badges.size) refresh(); }, kPresenceRefreshMs);
  return node;
}

/// The line of a conversation with more than two members: who of them the server lists as online
/// (`list_presence`), asked when it appears and every kPresenceRefreshMs while it is in the page.
export function onlineLine(conv) {
  const node = el("p", { class: "presence online note", attrs: { role: "status", "aria-label": "Online" } });
  async function ask() {
    if (!node.isConnected && node.dataset.asked) return clearInterval(timer);
    node.dataset.asked = "1";
    try {
      const online = (await call("list_presence", { conversation: conv }, "reading who is online")).filter((u) => u !== session.selfUser);
      node.textContent = online.length ? `Online now: ${online.map(nameOf).join(", ")}` : "Nobody else is online now.";
    } catch (error) {
      console.error(`list_presence: ${error}`);
    }
  }
  const timer = setInterval(ask, kPresenceRefreshMs);
  ask();
  return node;
}

const watchedUser = (user) => [...badges].some((b) => b.userId === user);
window.addEventListener("focus", () => { if (badges.size) refreshSoon(); });
onUiEvent("message", (m) => { if (watchedUser(m.senderUser)) refreshSoon(); });
onUiEvent("typing", (t) => { if (watchedUser(t.user)) refreshSoon(); });
