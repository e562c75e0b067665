// Steps of the open channel scenarios, each the way a person does it: make a channel, join one, open one
// of its dialogs from its menu, close a dialog, and read what its timeline shows.
import { conversationMenu, startNew } from "./steps.mjs";

/// Makes the open channel `name` from "New open channel"; it opens, owned by its maker.
export async function createOpenChannel(program, name) {
  await startNew(program, "New open channel");
  const dialog = await program.find("dialog", "New open channel");
  await program.fill("textbox", "Channel name", name, { within: dialog });
  await program.click("button", "Create", { within: dialog });
  await program.gone("dialog", "New open channel");
  await program.find("heading", name);
  await program.find("status", { includes: "You are its owner." });
}

/// Joins the open channel `name` from "Browse open channels"; its timeline.
export async function join(program, name) {
  await program.click("button", "Browse open channels");
  const dialog = await program.find("dialog", "Browse open channels");
  await program.click("button", `Join ${name}`, { within: dialog });
  await program.gone("dialog", "Browse open channels");
  return program.find("log", "Messages");
}

/// Opens the channel's dialog `name` from the conversation header's menu "Conversation actions".
export async function channelDialog(program, name, title = name) {
  await conversationMenu(program, name);
  return program.find("dialog", title);
}

/// Closes the dialog `title`.
export async function closeDialog(program, title) {
  await program.click("button", "Close", { within: await program.find("dialog", title) });
  await program.gone("dialog", title);
}

/// The texts of the message articles of the log "Messages" (the timeline, not the thread), oldest first.
export function timelineTexts(program) {
  return program.script(() => [...document.querySelectorAll("[role=log][aria-label=Messages] article")].map((a) => a.innerText));
}
