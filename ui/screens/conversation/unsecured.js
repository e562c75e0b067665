// An unsecured direct conversation ("udm:") says so in words while it is open: the server reads what is
// written in it. Its invitee (the member who did not start it) answers it with Accept or Decline
// (`accept_unsecured_dm`); the answer, theirs or the other's, is shown.
import { el, button, replace } from "../../lib/dom.js";
import { call, attempt } from "../../lib/calls.js";
import { session, nameOf, refreshConversations } from "../../lib/session.js";

export function unsecuredBanner(conv, errors) {
  const node = el("div", { class: "banner unsecured", attrs: { role: "note", "aria-label": "Not end-to-end encrypted" } });
  function refresh() {
    const meta = session.metas.get(conv) || {};
    const consent = meta.unsecuredConsent || "";
    const invited = meta.ownerUserId && meta.ownerUserId !== session.selfUser;
    const others = (meta.memberUsers || []).filter((u) => u !== session.selfUser).map(nameOf);
    const words = ["This conversation is not end-to-end encrypted: the server can read what is written in it."];
    if (consent === "declined") {
      words.push(meta.unsecuredInvitee === session.selfUser ? "You declined it." : `${nameOf(meta.unsecuredInvitee)} declined it.`);
    } else if (consent === "granted") {
      words.push(meta.unsecuredInvitee === session.selfUser ? "You accepted it." : `${nameOf(meta.unsecuredInvitee)} accepted it.`);
    } else if (!invited && others.length) {
      words.push(`${others.join(", ")} has not answered yet.`);
    }
    replace(node, el("span", { text: words.join(" ") }),
            invited && !consent ? [" ", button("Accept", () => answer(true), { name: "Accept the unsecured conversation" }),
                                   button("Decline", () => answer(false), { name: "Decline the unsecured conversation" })] : null);
  }
  async function answer(accept) {
    const done = await attempt(errors, () => call("accept_unsecured_dm", { conv, accept }, accept ? "accepting" : "declining"));
    if (done === undefined) return;
    await refreshConversations().catch((e) => console.error(`conversations: ${e}`));
    refresh();
  }
  refresh();
  return { node, refresh };
}
