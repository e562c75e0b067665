// The events the diagnostics view lists, each in a sentence of words a person reads (who, what, where),
// never its record: the record itself is one click away beside it.
import { nameOf, titleOf, session } from "../../lib/session.js";

const who = (user) => (user && user === session.selfUser ? "you" : nameOf(user));
const where = (conv) => (conv ? ` in ${titleOf(conv)}` : "");

/// The words of an event of the program (`velnor://event`), by its kind.
const kEventWords = {
  message: (e) => (e.reactTarget ? `${who(e.senderUser)} reacted to a message${where(e.conversation)}.`
    : e.editTarget ? `${who(e.senderUser)} edited a message${where(e.conversation)}.`
    : e.deleteTarget ? `${who(e.senderUser)} deleted a message${where(e.conversation)}.`
    : e.systemAction ? `The conversation${where(e.conversation)} changed.`
    : `A message from ${who(e.senderUser)}${where(e.conversation)}.`),
  approval: (e) => `${e.deviceName || "A device"} asks to join your account.`,
  approved: () => "This device was approved.",
  approvalResolved: () => "A device's request to join your account was answered.",
  settings: () => "Your settings changed.",
  membership: (e) => `Membership${where(e.conversation)}: ${String(e.action || "a change").replace(/_/g, " ")}${e.user ? ` (${who(e.user)})` : ""}.`,
  decorations: (e) => `A message's decorations changed${where(e.conversation)}.`,
  typing: (e) => `${who(e.user)} ${e.user === session.selfUser ? "are" : "is"} typing${where(e.conversation)}.`,
  pluginSignal: (e) => `A signal of the plugin “${e.pluginId}” from ${who(e.fromUser)}${where(e.conversation)}.`,
  read_receipt: (e) => `${who(e.user)} read${where(e.conversation)}.`,
  delivered: (e) => `Your message reached ${who(e.user)}'s device${where(e.conversation)}.`,
  sent: (e) => `The server took your message${where(e.conversation)}.`,
  notDelivered: (e) => `Your message was not delivered${where(e.conversation)}.`,
  history: () => "History came from another device or the backup.",
  scheduled: () => "Your scheduled messages changed.",
  deleted: (e) => `The conversation${where(e.conversation)} was deleted.`,
  readCursor: (e) => `You read${where(e.conversation)} on another device.`,
  conversationArchived: (e) => `The conversation${where(e.conversation)} was ${e.archived ? "archived" : "taken out of the archive"}.`,
  orgSettings: () => "The organisation's settings changed.",
  workspaceMembership: () => "Your place in a workspace changed.",
  trust: (e) => `Trust: ${String(e.action || "a change").replace(/_/g, " ")}${e.user ? ` for ${who(e.user)}` : ""}.`,
  trustdoc: () => "Your trust document changed.",
  localState: (e) => `This profile's ${e.scope || "state"} changed.`,
};

/// The words of the window's other events, by their names.
const kWindowEventWords = {
  "velnor://open-url": () => "A link was handed to the window.",
  "velnor://notify-open": () => "A notification was clicked.",
  "velnor://update-progress": () => "An update is downloading.",
  "velnor://assistant": () => "The assistant's state changed.",
};

/// The sentence of the event `name` ("velnor://event" or another of the window's) with `payload`.
export function eventWords(name, payload) {
  try {
    if (name === "velnor://event") {
      const words = payload && kEventWords[payload.kind];
      return words ? words(payload) : `An event the window has no words for (“${String(payload && payload.kind)}”).`;
    }
    return (kWindowEventWords[name] || (() => `An event the window has no words for (“${name}”).`))(payload);
  } catch {
    return "An event whose record does not read.";
  }
}
