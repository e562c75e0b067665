// Offboarding a user: their devices taken out of the groups of the secure conversations this device shares
// with them (`offboard`, one MLS commit each), which the server cannot do, since only a member's commit
// changes a group. The devices are those the conversation's trust names for the user (`conversation_trust`).
import { call } from "./calls.js";
import { counted } from "./dom.js";
import { session, kindOf, nameOf } from "./session.js";

/// The kinds of conversation whose group holds the members' devices.
const kSecureKinds = new Set(["dm", "gdm", "ch"]);

/// The question asked before offboarding `name`, and its button's label.
export const offboardQuestion = (name) => [`Offboard ${name}`,
  `Take every device of ${name} out of the secure conversations you share with them? They can read none of their new messages after.`,
  "Take their devices out"];

/// Takes `userId`'s devices out of every secure conversation shared with them (of `workspaceId` only, when
/// given); answers what was done, in words, with the first refusal's text.
export async function offboardUser(userId, { workspaceId } = {}) {
  let removed = 0;
  let conversations = 0;
  const refusals = [];
  for (const [conv, meta] of session.metas) {
    if (!kSecureKinds.has(kindOf(conv)) || !(meta.memberUsers || []).includes(userId)) continue;
    if (workspaceId && meta.workspaceId !== workspaceId) continue;
    let rows;
    try {
      rows = await call("conversation_trust", { conv }, "reading the members' devices");
    } catch (error) {
      refusals.push(String(error));
      continue;
    }
    const devices = rows.filter((r) => r.userId === userId).flatMap((r) => r.devices || []);
    let here = 0;
    for (const d of devices) {
      try {
        await call("offboard", { conv, deviceId: d.deviceId }, "taking a device out");
        ++here;
      } catch (error) {
        refusals.push(String(error));
      }
    }
    removed += here;
    if (here) ++conversations;
  }
  const done = `${counted(removed, "device")} of ${nameOf(userId)} taken out of ${counted(conversations, "conversation")}.`;
  return refusals.length ? `${done} Refused: ${refusals[0]}` : done;
}
