// A group's re-keying while it is under way, as the server last reported it (`rekey_progress`): how many
// devices have taken the group's new keys and which still wait, in words. Asked when the conversation
// opens and when its members change, then every kRekeyCheckMs until the report is gone.
import { el } from "../lib/dom.js";
import { call } from "../lib/calls.js";
import { onUiEvent } from "../lib/events.js";
import { nameOf } from "../lib/session.js";

/// How often a re-keying under way is asked about again.
export const kRekeyCheckMs = 5000;

function waitingWords(d) {
  const who = d.isSelf ? "your device" : d.userId ? `${nameOf(d.userId)}'s device` : "a device nobody vouches for";
  const where = d.isOnline ? "online" : "offline";
  return `${who} (${where})`;
}

/// The line of `conv`: {node, close}.
export function rekeyLine(conv) {
  const node = el("p", { class: "rekey note", hidden: true, attrs: { role: "status", "aria-label": "Re-keying" } });
  let timer = null;
  let closed = false;

  async function check() {
    clearTimeout(timer);
    let progress = null;
    try {
      progress = await call("rekey_progress", { conv }, "reading the re-keying");
    } catch (error) {
      console.error(`rekey_progress: ${error}`);
    }
    if (closed) return;
    node.hidden = !progress;
    if (!progress) return;
    const waiting = (progress.pendingDevices || []).map(waitingWords);
    node.textContent = `Updating this conversation's keys: ${progress.rekeyed} of ${progress.total} done.` +
                       (waiting.length ? ` Waiting for ${waiting.join(", ")}.` : "");
    timer = setTimeout(check, kRekeyCheckMs);
  }
  const off = onUiEvent("membership", (m) => { if (m.conversation === conv) check(); });
  check();
  return {
    node,
    close() {
      closed = true;
      clearTimeout(timer);
      off();
    },
  };
}
