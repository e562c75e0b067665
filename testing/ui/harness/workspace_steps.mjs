// Steps of the workspace and organisation scenarios, each the way a person does it: make a workspace, open
// one of its sections, choose a workspace in the switcher, and the small image a custom emoji is made of.
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";

import { eventually } from "./program.mjs";

/// Makes the workspace `name` from the switcher's "New workspace"; it is then the chosen one.
export async function createWorkspace(program, name) {
  await program.click("button", "New workspace", { within: await program.find("navigation", "Workspaces") });
  const dialog = await program.find("dialog", "New workspace");
  await program.fill("textbox", "Workspace name", name, { within: dialog });
  await program.screenshot("new-workspace");
  await program.click("button", "Create workspace", { within: dialog });
  await program.gone("dialog", "New workspace");
  await chosenWorkspace(program, name);
}

/// Waits until the switcher shows `name` as the chosen workspace.
export async function chosenWorkspace(program, name) {
  const rail = await program.find("list", "Workspaces");
  return eventually(async () => {
    const [entry] = await program.findAll("button", { endsWith: name }, rail);
    return entry && (await entry.getAttribute("aria-current")) === "true" ? entry : null;
  }, `${program.name}: ${name} is not the chosen workspace`);
}

/// Chooses `name` in the switcher.
export async function chooseWorkspace(program, name) {
  await program.click("button", { endsWith: name }, { within: await program.find("list", "Workspaces") });
  return chosenWorkspace(program, name);
}

/// Opens the section `section` of the chosen workspace `name`'s page; answers the section's region.
export async function workspaceSection(program, name, section) {
  await program.click("button", "Workspace", { within: await program.find("navigation", "Main") });
  const page = await program.find("region", `Workspace ${name}`);
  await program.click("button", section, { within: await program.find("navigation", "Workspace sections", { within: page }) });
  return program.find("region", section, { within: page });
}

/// Chooses the option whose text starts with `option` in the select named `name`, as a click on it does.
export async function selectOption(program, name, option, { within } = {}) {
  const select = await program.find("combobox", name, { within });
  await program.scrollTo(select);
  await select.click();
  const choice = await program.script((s, text) => [...s.options].find((o) => o.textContent.startsWith(text)) || null, select, option);
  if (!choice) throw new Error(`${program.name}: ${name} offers no ${option}`);
  await choice.click();
  return select;
}

/// Waits for the status line of `region` to say something that `includes` holds; answers it.
export function said(program, region, includes) {
  return program.find("status", { includes }, { within: region });
}

/// The entry of the list named `listName` within `region` whose text holds `text`, waited for. When none
/// comes, the failure says what the region's alerts hold.
export async function row(program, region, listName, text) {
  try {
    return await eventually(async () => {
      const [list] = await program.findAll("list", listName, region);
      if (!list) return null;
      for (const item of await program.findAll("listitem", null, list)) {
        if ((await program.text(item)).includes(text)) return item;
      }
      return null;
    }, `${program.name}: no entry holding ${JSON.stringify(text)} in ${listName}`);
  } catch (e) {
    const alerts = await program.script((r) => [...r.querySelectorAll('[role="alert"]')].map((a) => a.textContent).filter(Boolean),
                                        region).catch(() => []);
    throw new Error(`${e.message}; the alerts say ${JSON.stringify(alerts)}`);
  }
}

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

/// Writes a PNG of 4×4 pixels of one colour into `folder` as `name`; its path.
export function writePng(folder, name, [r, g, b]) {
  const chunk = (type, data) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([head, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(4, 0);
  header.writeUInt32BE(4, 4);
  header.set([8, 2, 0, 0, 0], 8);  // 8 bits, RGB
  const rows = Buffer.concat(Array.from({ length: 4 }, () => Buffer.from([0, ...Array(4).fill([r, g, b]).flat()])));
  const png = Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header),
                             chunk("IDAT", zlib.deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
  const file = path.join(folder, name);
  fs.writeFileSync(file, png);
  return file;
}

/// Hands `file` to the file field named `name` (the desktop's file picker is not WebDriver's to drive).
export async function chooseFile(program, name, file, { within } = {}) {
  const field = await program.script((label, root) => {
    const input = [...(root || document).querySelectorAll("input[type=file]")].find((i) => i.getAttribute("aria-label") === label);
    if (input) input.hidden = false;
    return input || null;
  }, name, within ?? null);
  if (!field) throw new Error(`${program.name}: no file field named ${name}`);
  await program.scrollTo(field);
  await field.sendKeys(file);
}
