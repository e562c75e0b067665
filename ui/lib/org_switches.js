// What the organisation lets the conversations of its workspaces do, and what the person keeps to
// themselves: read receipts, typing notices and link previews. The organisation's switches are its
// settings (`get_org_settings`, read when the main view starts, and the "orgSettings" event when its
// administrators change them): `readReceiptsEnabled`, `typingIndicatorsEnabled` and `linkPreviewsEnabled`
// ("link previews may be fetched"); they govern every conversation of a workspace, and none outside one.
// The person's own `hideReadReceipts` (their profile everywhere) holds in every conversation. What a switch
// turns off is neither sent nor shown: no typing notice goes or is shown, no link is looked up for a
// preview nor a received preview drawn, and no read mark is shown (the read cursor still goes to the
// person's own devices; the server, which makes receipts of it for the others, withholds them).
import { call } from "./calls.js";
import { onUiEvent } from "./events.js";
import { session } from "./session.js";
import { isNoWorkspace, workspaceOfConversation } from "./workspaces.js";

let settings = null;  // the organisation's settings as last read; null until the first answer
let known = false;    // whether an answer (or a failure to get one) has come
const listeners = new Set();

function changed() {
  for (const listener of listeners) {
    try {
      listener();
    } catch (error) {
      console.error(error);
    }
  }
}

/// Calls `listener()` whenever the switches may have changed; answers the function that stops it.
export function onOrgSwitches(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/// Reads the organisation's settings. Until they are read nothing a switch governs is sent; settings that
/// cannot be read count as an organisation's that never changed them (every switch on).
export async function loadOrgSwitches() {
  try {
    takeOrgSettings(await call("get_org_settings", {}, "reading the organisation's settings"));
  } catch (error) {
    console.error(`organisation settings: ${error}`);
  }
  if (known) return;
  known = true;
  changed();
}

/// Takes the organisation's settings as its server answers them: an administrator's own change (which no
/// event tells the window that made it) or another's ("orgSettings").
export function takeOrgSettings(read) {
  if (!read || typeof read !== "object") return;
  settings = read;
  known = true;
  changed();
}
onUiEvent("orgSettings", (e) => takeOrgSettings(e && e.settings));

/// Whether the organisation's switch `key` lets `conv` do what it names.
function orgAllows(conv, key) {
  if (isNoWorkspace(workspaceOfConversation(conv))) return true;
  if (!known) return false;
  return !settings || settings[key] !== false;
}

/// Whether typing notices go and are shown in `conv`.
export const typingAllowed = (conv) => orgAllows(conv, "typingIndicatorsEnabled");

/// Whether a link written in `conv` is looked up for its preview, and a received preview drawn.
export const linkPreviewsAllowed = (conv) => orgAllows(conv, "linkPreviewsEnabled");

/// Whether the others' read receipts are shown in `conv`: neither when the organisation turned them off
/// there nor when the person hides their own.
export function readReceiptsShown(conv) {
  const mine = session.profiles.get(session.selfUser);
  if (mine && mine.hideReadReceipts) return false;
  return orgAllows(conv, "readReceiptsEnabled");
}
