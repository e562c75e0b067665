// A conversation's own notification level and mute, read from and changed through the user's settings
// document (lib/settings_doc.js).
import { settingsDoc, onSettings, change, kMuteForever } from "./settings_doc.js";

/// The levels a conversation can have, with their words; "inherit" follows the workspace and the default.
export const kConversationLevels = [
  ["inherit", "As the workspace is set"],
  ["all", "Every message"],
  ["mentions", "Mentions only"],
  ["nothing", "Nothing"],
];

/// The mutes offered, by how long they last (ms; Infinity until unmuted).
export const kMuteChoices = [
  ["For an hour", 60 * 60 * 1000],
  ["For 8 hours", 8 * 60 * 60 * 1000],
  ["For a day", 24 * 60 * 60 * 1000],
  ["Until I unmute it", Infinity],
];

/// Calls `listener` after every change of the document; answers the function that stops it.
export const onUserSettings = (listener) => onSettings(() => listener());

/// The conversation's own level ("all", "mentions", "nothing"; "inherit" when it has none) and the end of
/// its mute (ms; null when it has none).
export function conversationPrefs(conv) {
  const doc = settingsDoc();
  const entry = doc && doc.per_conversation && doc.per_conversation[conv];
  const level = entry && entry.level && typeof entry.level.value === "string" ? entry.level.value : "inherit";
  const until = entry && entry.mute_until && typeof entry.mute_until.value === "number" ? entry.mute_until.value : null;
  return { level, mutedUntil: until };
}

/// Whether the conversation is muted now.
export function isMuted(conv, now = Date.now()) {
  const { mutedUntil } = conversationPrefs(conv);
  return mutedUntil !== null && now < mutedUntil;
}

export const setConversationLevel = (conv, level) => change("set_conversation_level", { conv, level }, "setting the notifications");

/// Mutes the conversation for `forMs` (Infinity: until unmuted), or unmutes it (`forMs` null).
export function muteConversation(conv, forMs) {
  const untilMs = forMs === null ? -1 : forMs === Infinity ? kMuteForever : Date.now() + forMs;
  return change("mute_conversation", { conv, untilMs }, forMs === null ? "unmuting" : "muting");
}

/// Whether the person uses the plugin `id` (their own switch, `set_plugin_enabled`; on until they turn it off).
export function pluginOn(id) {
  const doc = settingsDoc();
  const reg = doc && doc.plugin_enabled && doc.plugin_enabled[id];
  return !(reg && reg.value === false);
}

export const setPluginEnabled = (id, on) =>
  change("set_plugin_enabled", { pluginId: id, on }, on ? "turning the plugin on" : "turning the plugin off");
