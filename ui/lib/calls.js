// The page's one way to the program's commands: `call` over velnor.invoke. No call blocks the page; one that
// is still running after kPendingShowMs shows that it is pending in the status region, with what it does.
// A failure is the command's own text, which the caller shows in words (showError).
import { el } from "./dom.js";

/// How long a command may run before the page says that it is waiting for it.
export const kPendingShowMs = 300;

const pendingRegion = () => document.getElementById("pending");
const running = new Map();
let nextCall = 0;

function showPending() {
  const region = pendingRegion();
  if (!region) return;
  const labels = [...running.values()].filter((c) => c.shown).map((c) => c.label);
  region.textContent = labels.length ? `Waiting for ${labels.join(", ")}…` : "";
}

/// Invokes `command` with `args`; resolves with its value or rejects with its error text (a string).
/// `label` names the wait in the status region ("sending", "loading messages"); the command's name
/// otherwise.
export async function call(command, args = {}, label = command.replaceAll("_", " ")) {
  const id = ++nextCall;
  const entry = { label, shown: false };
  running.set(id, entry);
  const timer = setTimeout(() => { entry.shown = true; showPending(); }, kPendingShowMs);
  try {
    return await velnor.invoke(command, args);
  } catch (error) {
    throw typeof error === "string" ? error : String(error && error.message !== undefined ? error.message : error);
  } finally {
    clearTimeout(timer);
    running.delete(id);
    if (entry.shown) showPending();
  }
}

/// An alert region for one screen's errors; `show(text)` puts a command's error in it, `clear()` empties it.
export function errorRegion() {
  const node = el("div", { class: "error", attrs: { role: "alert" }, hidden: true });
  return {
    node,
    show(text) {
      node.hidden = false;
      node.textContent = String(text);
    },
    clear() {
      node.hidden = true;
      node.textContent = "";
    },
  };
}

/// An id of an invitation or a join request as the page can send it back: the page reads numbers as
/// doubles, so an id past 2^53 would name another one; such an id is refused in words instead.
export function exactId(id) {
  if (!Number.isSafeInteger(id) || id < 0) throw "this id is too large for the window to send back exactly";
  return id;
}

/// A polite status line for one screen's confirmations; `say(text)` puts a sentence in it.
export function statusLine() {
  const node = el("p", { class: "note", attrs: { role: "status" } });
  return { node, say: (text) => { node.textContent = String(text); } };
}

/// Runs `work` (an async function); its failure is shown in `errors`. Answers what work answered, or
/// undefined when it failed.
export async function attempt(errors, work) {
  try {
    if (errors) errors.clear();
    return await work();
  } catch (error) {
    if (errors) errors.show(typeof error === "string" ? error : String(error && error.message || error));
    else console.error(error);
    return undefined;
  }
}
