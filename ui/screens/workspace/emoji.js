// The workspace's custom emoji (`list_custom_emojis`), which every member reacts with; its managers add one
// from an image file (`set_custom_emoji`) and delete one (`delete_custom_emoji`).
import { el, button, replace } from "../../lib/dom.js";
import { call, errorRegion, attempt } from "../../lib/calls.js";
import { field } from "../../lib/dialog.js";
import { nameOf } from "../../lib/session.js";
import { loadCustomEmoji, knownCustomEmoji, emojiImage, emojiImageOf, reactionText, kCustomEmojiName }
  from "../../lib/emoji.js";
import { onSubmit } from "./parts.js";

export function emojiPart(ws, { managing, status }) {
  const errors = errorRegion();
  const list = el("ul", { class: "emoji-list", attrs: { role: "list", "aria-label": `Custom emoji of ${ws.name}` } });

  async function load() {
    if ((await attempt(errors, () => loadCustomEmoji(ws.id))) === undefined) return;
    const all = knownCustomEmoji(ws.id);
    replace(list, ...all.map((e) => el("li", {},
      emojiImage(e), el("span", { text: ` ${reactionText(e.name)}` }),
      el("span", { class: "note", text: ` by ${nameOf(e.createdBy)}` }),
      managing ? button("Delete", async () => {
        const done = await attempt(errors, () => call("delete_custom_emoji", { workspaceId: ws.id, name: e.name },
                                                      "deleting the emoji"));
        if (done === undefined) return;
        status.say(`${reactionText(e.name)} is deleted.`);
        load();
      }, { name: `Delete ${reactionText(e.name)}` }) : null)));
    if (!all.length) list.append(el("li", { class: "empty", text: "No custom emoji." }));
  }

  let form = null;
  if (managing) {
    const name = el("input", { type: "text", attrs: { "aria-label": "Emoji name" } });
    const image = el("input", { type: "file", accept: "image/png,image/gif,image/jpeg,image/webp",
                                attrs: { "aria-label": "Emoji image" } });
    form = el("form", { class: "emoji-form", on: onSubmit(async () => {
      const wanted = name.value.trim().replace(/^:|:$/g, "");
      if (!kCustomEmojiName.test(wanted))
        return errors.show("An emoji's name is 1 to 32 letters, digits, \"_\", \"+\" or \"-\".");
      if (!image.files.length) return errors.show("Choose the emoji's image.");
      const done = await attempt(errors, async () => call("set_custom_emoji", {
        workspaceId: ws.id, name: wanted, image: await emojiImageOf(image.files[0]) }, "adding the emoji"));
      if (done === undefined) return;
      status.say(`${reactionText(wanted)} is added.`);
      name.value = "";
      image.value = "";
      load();
    }) }, field("Emoji name", name), field("Emoji image", image), el("button", { type: "submit", text: "Add emoji" }));
  }
  load();
  return el("div", { class: "emoji-part" }, el("h4", { text: "Custom emoji" }), errors.node, list, form);
}
