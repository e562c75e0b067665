// Settings → Notifications: what notifies at all (the default level), do not disturb, the weekly quiet
// hours, the sound, each workspace's and conversation's own levels and mutes, the home streams, and what
// this desktop gives (the permission, a test notification, push). Every change goes through the settings
// document (lib/settings_doc.js), whose answer is what the controls show.
import { el, button, replace } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../../lib/calls.js";
import { field } from "../../lib/dialog.js";
import { section, checkbox, choice } from "../../lib/form.js";
import { session, titleOf } from "../../lib/session.js";
import { settingsDoc, setting, onSettings, loadSettings, change, kMuteForever } from "../../lib/settings_doc.js";
import { homeStreams } from "../../lib/home.js";

const kLevels = [["all", "All messages"], ["mentions", "Mentions only"], ["nothing", "Nothing"]];
const levelWords = (level) => (kLevels.find(([l]) => l === level) || [level, "the wider setting"])[1];
export const kWeekDays = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];
const kHour = 60 * 60 * 1000;

/// The next 8:00 in local time.
function tomorrowMorning(now = new Date()) {
  const at = new Date(now);
  at.setHours(8, 0, 0, 0);
  if (at <= now) at.setDate(at.getDate() + 1);
  return at.getTime();
}
const inForce = (until) => Number(until) > Date.now();
const untilWords = (until) => (Number(until) >= kMuteForever ? "until you unmute" : `until ${new Date(Number(until)).toLocaleString()}`);

/// Keeps `render` drawn from the settings document while `node` is in the page.
function follow(node, render) {
  const off = onSettings(() => { if (node.isConnected) render(); else off(); });
  render();
  return node;
}

function levelSection() {
  const errors = errorRegion();
  const level = choice("Notify me of", kLevels);
  level.addEventListener("change", () => attempt(errors, () => change("set_default_level", { level: level.value }, "changing notifications")));
  const node = section("Notifications", field("Notify me of", level), errors.node);
  return follow(node, () => { level.value = setting("default_level", "all"); });
}

function dndSection() {
  const errors = errorRegion();
  const options = [["off", "Off"], ["30", "For 30 minutes"], ["60", "For 1 hour"], ["240", "For 4 hours"], ["morning", "Until tomorrow at 8:00"]];
  const pick = choice("Do not disturb", options);
  const status = statusLine();
  pick.addEventListener("change", () => {
    const untilMs = pick.value === "off" ? -1 : pick.value === "morning" ? tomorrowMorning() : Date.now() + Number(pick.value) * 60000;
    attempt(errors, () => change("set_global_dnd", { untilMs }, "changing do not disturb"));
  });
  const node = section("Do not disturb", field("Do not disturb", pick), status.node, errors.node);
  return follow(node, () => {
    const until = setting("global_dnd_until");
    status.say(inForce(until) ? `Do not disturb is on ${untilWords(until)}: no message notifies you.` : "Do not disturb is off.");
    if (!inForce(until)) pick.value = "off";
  });
}

const minutesText = (m) => `${String(Math.floor(m / 60) % 24).padStart(2, "0")}:${String(m % 60).padStart(2, "0")}`;
const textMinutes = (t) => {
  const [h, m] = String(t).split(":").map(Number);
  return Number.isInteger(h) && Number.isInteger(m) ? h * 60 + m : null;
};

function quietHoursSection() {
  const errors = errorRegion();
  const rows = kWeekDays.map((day) => ({
    on: checkbox(`Quiet hours on ${day}`),
    from: el("input", { type: "time", attrs: { "aria-label": `Quiet from, ${day}` } }),
    until: el("input", { type: "time", attrs: { "aria-label": `Quiet until, ${day}` } }),
  }));
  async function save() {
    const days = [];
    for (const [i, r] of rows.entries()) {
      const start = textMinutes(r.from.value);
      const end = textMinutes(r.until.value);
      if (start === null || end === null) {
        errors.show(`Give ${kWeekDays[i]}'s quiet hours as a time from and a time until.`);
        return;
      }
      days.push({ enabled: r.on.input.checked, start_min: start, end_min: end });
    }
    await attempt(errors, () => change("set_notify_schedule", { scheduleJson: JSON.stringify({ days }) }, "changing the quiet hours"));
  }
  for (const r of rows) for (const input of [r.on.input, r.from, r.until]) input.addEventListener("change", save);
  const node = section("Quiet hours",
                       el("p", { class: "note", text: "On the days you choose nothing notifies you between the two times; a time until before the time from runs on into the next morning." }),
                       el("div", { class: "quiet-hours" }, rows.map((r) => el("div", { class: "field" }, r.on.node, r.from, r.until))),
                       errors.node);
  return follow(node, () => {
    const days = (setting("notify_schedule") || {}).days || [];
    rows.forEach((r, i) => {
      const d = days[i] || { enabled: false, start_min: 1080, end_min: 480 };
      r.on.input.checked = !!d.enabled;
      if (document.activeElement !== r.from) r.from.value = minutesText(d.start_min);
      if (document.activeElement !== r.until) r.until.value = minutesText(d.end_min);
    });
  });
}

function soundSection() {
  const errors = errorRegion();
  const play = checkbox("Play a sound");
  const sound = choice("Sound", [["chime", "Velnor's chime"], ["system", "The desktop's notification sound"]]);
  const save = () => attempt(errors, () => change("set_sound_prefs", { playSound: play.input.checked, soundChoice: sound.value },
                                                  "changing the sound"));
  play.input.addEventListener("change", save);
  sound.addEventListener("change", save);
  const node = section("Sound", play.node, field("Sound", sound), errors.node);
  return follow(node, () => {
    play.input.checked = !!setting("play_sound", true);
    sound.value = setting("sound_choice", "chime") === "system" ? "system" : "chime";
    sound.disabled = !play.input.checked;
  });
}

function scopeWords(prefs) {
  const level = prefs && prefs.level && prefs.level.value;
  const mute = prefs && prefs.mute_until && prefs.mute_until.value;
  return [level ? levelWords(level) : null, inForce(mute) ? `muted ${untilWords(mute)}` : null].filter(Boolean).join(", ");
}

function workspacesSection(context) {
  const errors = errorRegion();
  const list = el("ul", { attrs: { role: "list", "aria-label": "Workspaces' notifications" } });
  const muteOptions = [["off", "Not muted"], ["1", "For 1 hour"], ["8", "For 8 hours"], ["24", "For a day"], ["forever", "Until I unmute"]];
  const node = section("Workspaces", list, errors.node);
  return follow(node, () => {
    const per = (settingsDoc() || {}).per_workspace || {};
    replace(list, ...session.workspaces.map((ws) => {
      const name = ws.name || ws.id;
      const prefs = per[ws.id];
      const mute = choice(`Mute ${name}`, muteOptions);
      if (!inForce(prefs && prefs.mute_until && prefs.mute_until.value)) mute.value = "off";
      mute.addEventListener("change", () => {
        const untilMs = mute.value === "off" ? -1 : mute.value === "forever" ? kMuteForever : Date.now() + Number(mute.value) * kHour;
        attempt(errors, () => change("mute_workspace", { ws: ws.id, untilMs }, "muting the workspace"));
      });
      return el("li", {}, el("span", { text: `${name}: ${scopeWords(prefs) || "as the default"}` }), " ", field(`Mute ${name}`, mute),
                context.openWorkspaceSettings
                  ? button("Level", () => context.openWorkspaceSettings(ws.id), { name: `Notification level of ${name}` }) : null);
    }));
    if (!session.workspaces.length) list.append(el("li", { class: "note", text: "You are in no workspace." }));
  });
}

function conversationsSection(context) {
  const list = el("ul", { attrs: { role: "list", "aria-label": "Conversations with their own notifications" } });
  const node = section("Conversations",
                       el("p", { class: "note", text: "A conversation's own level and mute are set from its menu; those that have one are listed here." }),
                       list);
  return follow(node, () => {
    const per = (settingsDoc() || {}).per_conversation || {};
    const own = Object.entries(per).filter(([, prefs]) => scopeWords(prefs));
    replace(list, ...own.map(([conv, prefs]) => el("li", {},
      el("span", { text: `${titleOf(conv)}: ${scopeWords(prefs)}` }), " ",
      context.openConversation ? button("Open", () => context.openConversation(conv), { name: `Open ${titleOf(conv)}` }) : null)));
    if (!own.length) list.append(el("li", { class: "note", text: "Every conversation follows its workspace and the default." }));
  });
}

function homeStreamsSection() {
  const errors = errorRegion();
  const list = el("ul", { attrs: { role: "list", "aria-label": "Home streams" } });
  const node = section("Home streams",
                       el("p", { class: "note", text: "The conversations the home view offers first, when no conversation is open." }),
                       list, errors.node);
  return follow(node, () => {
    const chosen = homeStreams();
    replace(list, ...session.order.filter((id) => !id.startsWith("self:")).map((conv) => {
      const box = checkbox(`Show ${titleOf(conv)} on the home view`);
      box.input.checked = chosen.includes(conv);
      box.input.addEventListener("change", () => {
        const next = box.input.checked ? [...homeStreams().filter((c) => c !== conv), conv] : homeStreams().filter((c) => c !== conv);
        attempt(errors, () => change("set_home_streams", { blob: JSON.stringify(next) }, "changing the home streams"));
      });
      return el("li", {}, box.node);
    }));
    if (!session.order.length) list.append(el("li", { class: "note", text: "No conversations yet." }));
  });
}

function desktopSection() {
  const errors = errorRegion();
  const permission = statusLine();
  permission.say("Asking…");
  const push = statusLine();
  const pushActions = el("div", { class: "actions" });
  attempt(errors, () => call("notification_permission_state")).then((state) => {
    if (state !== undefined) permission.say(state === "granted" ? "Velnor may show notifications on this desktop." : `Notifications: ${state}.`);
  });
  attempt(errors, () => call("get_push_token")).then(async (registration) => {
    if (!registration) return;
    if (!registration.token) {
      push.say("This desktop has no push service: notifications come while Velnor runs.");
      return;
    }
    const done = await attempt(errors, () => call("register_push_token", registration, "registering for push"));
    if (done === undefined) return;
    push.say(`Push notifications reach this device through ${registration.platform}.`);
    replace(pushActions, button("Send a test push", async () => {
      if (await attempt(errors, () => call("test_push", {}, "asking for a test push")) !== undefined)
        push.say("The server was asked to send a test push.");
    }));
  });
  return section("On this desktop", permission.node,
                 el("div", { class: "actions" },
                    button("Show a test notification", async () => {
                      const state = await attempt(errors, () => call("request_notification_permission", {}, "asking to show notifications"));
                      if (state === undefined) return;
                      if (state !== "granted") {
                        permission.say(`Notifications: ${state}.`);
                        return;
                      }
                      await attempt(errors, () => call("notify", { title: "Velnor", body: "Notifications work on this desktop.",
                                                                   sound: false, chime: false }, "showing a notification"));
                    }),
                    button("Open the desktop's notification settings", async () => {
                      if (await attempt(errors, () => call("open_notification_settings")) !== undefined)
                        permission.say("This desktop has no settings page for Velnor's notifications to open: its notification service shows them as they come.");
                    })),
                 push.node, pushActions, errors.node);
}

export function notificationsGroup(context) {
  loadSettings().catch((error) => console.error(`settings: ${error}`));
  return [levelSection(), dndSection(), quietHoursSection(), soundSection(), workspacesSection(context),
          conversationsSection(context), homeStreamsSection(), desktopSection()];
}
