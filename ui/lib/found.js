// A message opened in its place (a search's hit, a pin, a bookmark, a link, a reply in its thread): marked
// for a while and focused, wherever it is drawn.

/// How long a message opened in its place stays marked.
const kFoundShownMs = 4000;

/// Marks `article` as the message opened in its place for a while, and focuses it.
export function showFound(article) {
  article.classList.add("found");
  setTimeout(() => article.classList.remove("found"), kFoundShownMs);
  article.focus({ preventScroll: true });
}
