// Where the focus is, kept so that it can be found again after the page drew that place anew: a message's
// article is drawn again when it changes (a reaction, an edit), and a conversation left for another screen is
// made anew when it opens again, so the element itself may be gone by the time the focus goes back.

/// The name a control is found again by: its aria-label, else its text.
export const controlName = (node) => (node.getAttribute("aria-label") || node.textContent || "").trim();

/// The spot of `node` (the focused element by default): {node, tag, name, messageId (the message it is in,
/// or is), holder (what holds that message: the timeline, a thread)}; null for the page's body.
export function focusSpot(node = document.activeElement) {
  if (!node || node === document.body || node === document.documentElement) return null;
  const article = node.closest("article[data-message-id]");
  return { node, tag: node.localName, name: controlName(node), messageId: article ? article.dataset.messageId : null,
           holder: article ? article.parentElement : null };
}

const takes = (node) => {
  node.focus({ preventScroll: true });
  return document.activeElement === node;
};

/// Puts the focus back on `spot`: on its element while that is in the page and takes the focus, else on the
/// control of the same name in the same message drawn anew (found in its holder, else in `within`), else on
/// that message, else on an element of the same kind and name in `within`. Answers whether it found one.
export function focusAgain(spot, within = document) {
  if (!spot) return false;
  if (spot.node.isConnected && takes(spot.node)) return true;
  if (spot.messageId) {
    const selector = `article[data-message-id="${CSS.escape(spot.messageId)}"]`;
    const article = (spot.holder && spot.holder.isConnected && spot.holder.querySelector(`:scope > ${selector}`)) ||
                    within.querySelector(selector);
    if (!article) return false;
    if (spot.tag !== "article") {
      const control = [...article.querySelectorAll(spot.tag)].find((c) => controlName(c) === spot.name);
      if (control && takes(control)) return true;
    }
    return takes(article);
  }
  const same = spot.name ? [...within.querySelectorAll(spot.tag)].find((c) => controlName(c) === spot.name) : null;
  return !!same && takes(same);
}
