// Artifacts in a conversation: an HTML page published for the members (dialog "Publish an artifact":
// `publish_artifact`), revised with a new file and a word on what changed (dialog "Revise artifact":
// `revise_artifact`, offered as `artifact_revise_scope` says), hidden or shown (`hide_artifact`) and
// removed (`remove_artifact`) by its publisher and the moderators. The page is never shown inside the
// window: it is the sender's page, saved to the downloads or opened by the desktop's own browser.
import { el, button, replace } from "../../lib/dom.js";
import { errorRegion, attempt } from "../../lib/calls.js";
import { openDialog, confirmDialog, field } from "../../lib/dialog.js";
import { nameOf, session } from "../../lib/session.js";
import { shownFileName } from "../../lib/names.js";
import { timeLabel } from "../../lib/time.js";
import { inlineAttachment, saveAttachment, openAttachment } from "./files.js";
import { formatSize } from "../../lib/files.js";

/// What an artifact is: an HTML page, of at most this many bytes.
export const kArtifactMime = "text/html";
export const kMaxArtifactBytes = 2 * 1024 * 1024;

/// The file record of an artifact for `file` (a File): {name, mime, size, att: the file sent inline}.
async function artifactFile(file) {
  const att = await inlineAttachment(file);
  return { name: file.name, mime: kArtifactMime, size: file.size, att: { ...att, mime: kArtifactMime } };
}

/// The name an artifact's file is saved and opened under: the sender's, shown without its format
/// characters, ending in ".html" whatever it ended in, so that the desktop opens it as the page it is and
/// never as a program ("plan.desktop" is saved as "plan.desktop.html").
export function htmlName(name) {
  const shown = shownFileName(name).trim() || "artifact";
  return /\.html?$/i.test(shown) ? shown : `${shown}.html`;
}

function fileField() {
  return el("input", { type: "file", accept: ".html,.htm,text/html", attrs: { "aria-label": "HTML file" } });
}

/// Opens dialog "Publish an artifact".
export function publishDialog(ctx) {
  const errors = errorRegion();
  const title = el("input", { type: "text", maxLength: 200 });
  const file = fileField();
  const dialog = openDialog("Publish an artifact", field("Title", title), field("HTML file", file), errors.node,
    button("Publish", async () => {
      if (!title.value.trim()) return errors.show("Give the artifact a title.");
      if (!file.files.length) return errors.show("Choose the HTML file to publish.");
      const done = await attempt(errors, async () => {
        const record = await artifactFile(file.files[0]);
        return ctx.post("publish_artifact", { conv: ctx.conv, title: title.value, fileJson: JSON.stringify(record) }, "publishing the artifact",
                        { artifact: JSON.stringify({ t: "pub", title: title.value.trim(), file: record }) }, { shown: true });
      });
      if (done !== undefined) dialog.close();
    }));
  return dialog;
}

/// The artifact published by `record`, as its message shows it, kept up to date.
export function artifactCard(record, ctx) {
  const id = record.id;
  const node = el("div", { class: "artifact", attrs: { role: "group" } });
  const errors = errorRegion();
  const heading = el("h4", { class: "artifact-title" });
  const about = el("p", { class: "note" });
  const files = el("div", { class: "artifact-file" });
  const revisions = el("ul", { class: "artifact-revisions", attrs: { role: "list" } });
  const actions = el("div", { class: "artifact-actions" });
  node.append(heading, about, files, revisions, errors.node, actions);

  function refresh() {
    const a = ctx.content.artifact(id);
    if (!a) {
      heading.textContent = "An artifact";
      return;
    }
    node.setAttribute("aria-label", `Artifact: ${a.title}`);
    heading.textContent = a.title;
    if (a.removed) {
      replace(node, el("p", { class: "notice", text: `The artifact “${a.title}” was removed.` }));
      return;
    }
    // Artifacts off here (the workspace's or the channel's choice): the core takes no change, so none is offered.
    const on = ctx.usable("artifacts");
    const manage = on && (a.publisher === session.selfUser || ctx.content.moderates(session.selfUser));
    const last = a.revisions[a.revisions.length - 1];
    about.textContent = a.hidden ? `The artifact “${a.title}” is hidden.`
      : last ? `Revision ${a.revisions.length + 1}, by ${nameOf(last.by)} ${timeLabel(last.at)}` : `Published by ${nameOf(a.publisher)}`;
    const att = a.file && a.file.att && typeof a.file.att === "object" ? a.file.att : null;
    const name = htmlName(String((a.file && a.file.name) || ""));
    replace(files, a.hidden || !att ? null : [
      el("span", { text: `${name} (${formatSize(Number(a.file.size) || 0)})` }), " ",
      button("Save", () => saveAttachment(errors, { ...att, name, mime: kArtifactMime }), { name: `Save ${name}` }),
      button("Open", () => openAttachment(errors, { ...att, name, mime: kArtifactMime }), { name: `Open ${name} in the browser` })]);
    revisions.setAttribute("aria-label", `Revisions of ${a.title}`);
    revisions.hidden = a.hidden || !a.revisions.length;
    replace(revisions, a.revisions.map((r) => el("li", { text: `${nameOf(r.by)} revised it${r.note ? `: ${r.note}` : ""}` })));
    replace(actions,
      on && !a.hidden && ctx.content.mayRevise(a) ? button("Revise", () => revise(a), { name: `Revise ${a.title}` }) : null,
      manage ? button(a.hidden ? "Show" : "Hide", () => hide(!a.hidden), { name: `${a.hidden ? "Show" : "Hide"} ${a.title}` }) : null,
      manage ? button("Remove", () => remove(a), { name: `Remove ${a.title}` }) : null);
  }
  function revise(a) {
    const dialogErrors = errorRegion();
    const title = el("input", { type: "text", maxLength: 200, value: a.title });
    const file = fileField();
    const note = el("input", { type: "text", maxLength: 200 });
    const dialog = openDialog("Revise artifact", field("Title", title), field("HTML file", file), field("What changed", note), dialogErrors.node,
      button("Revise", async () => {
        if (!title.value.trim()) return dialogErrors.show("Give the artifact a title.");
        if (!file.files.length) return dialogErrors.show("Choose the revised HTML file.");
        const done = await attempt(dialogErrors, async () => {
          const record = await artifactFile(file.files[0]);
          return ctx.post("revise_artifact", { conv: ctx.conv, artifactId: id, title: title.value, fileJson: JSON.stringify(record), note: note.value },
                          "revising the artifact",
                          { artifact: JSON.stringify({ t: "rev", artifact: id, title: title.value.trim(), file: record, note: note.value.trim() }) });
        });
        if (done !== undefined) dialog.close();
      }));
  }
  function hide(hidden) {
    ctx.act(() => ctx.post("hide_artifact", { conv: ctx.conv, artifactId: id, hidden }, hidden ? "hiding the artifact" : "showing the artifact",
                           { artifact: JSON.stringify({ t: "hide", artifact: id, hidden }) }));
  }
  function remove(a) {
    confirmDialog("Remove artifact", `Remove the artifact “${a.title}” for everyone in the conversation?`, "Remove for everyone",
                  () => ctx.act(() => ctx.post("remove_artifact", { conv: ctx.conv, artifactId: id }, "removing the artifact",
                                               { artifact: JSON.stringify({ t: "remove", artifact: id }) })));
  }
  ctx.keep(node, id, refresh);
  refresh();
  return node;
}
