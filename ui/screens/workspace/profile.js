// What others see of the person: the profile everywhere (`set_profile`: title, status, time zone, phone and
// the privacy switches) and the one shown in this workspace alone (`set_workspace_profile`, or cleared), both
// read back from the conversation listing (`sync_conversations`).
import { el, button, replace } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../../lib/calls.js";
import { field } from "../../lib/dialog.js";
import { session, refreshConversations } from "../../lib/session.js";
import { section, onSubmit } from "./parts.js";

/// The texts of a profile both forms edit, with their labels.
const kProfileTexts = [
  ["title", "Title"], ["statusEmoji", "Status emoji"], ["statusText", "Status"], ["timezone", "Time zone"], ["phone", "Phone"],
];
/// The switches of the profile everywhere, with their labels.
const kProfileSwitches = [
  ["contactVisible", "Show my phone to others"],
  ["notFindable", "Leave me out of user searches"],
  ["hideReadReceipts", "Hide my read receipts"],
  ["notInDirectory", "Leave me out of workspace directories"],
  ["noUnsecuredDms", "Refuse unsecured direct messages"],
];

// The inputs of `texts` and `switches` over `profile`, named by their labels prefixed with `prefix`.
function inputs(profile, texts, switches, prefix) {
  const fields = {};
  const nodes = [];
  for (const [key, label] of texts) {
    fields[key] = el("input", { type: "text", value: profile[key] || "", attrs: { "aria-label": `${prefix}${label}` } });
    nodes.push(field(`${prefix}${label}`, fields[key]));
  }
  for (const [key, label] of switches) {
    fields[key] = el("input", { type: "checkbox", checked: !!profile[key], attrs: { "aria-label": `${prefix}${label}` } });
    nodes.push(el("label", { class: "field" }, fields[key], el("span", { text: `${prefix}${label}` })));
  }
  const values = () => Object.fromEntries(Object.entries(fields).map(([k, f]) => [k, f.type === "checkbox" ? f.checked : f.value.trim()]));
  return { nodes, values };
}

export function profileSection(ws, { selfUser }) {
  const errors = errorRegion();
  const status = statusLine();
  const forms = el("div", {}, el("p", { text: "Reading your profiles…" }));
  // The forms start from the profiles as the listing gives them now, not as it gave them last.
  refreshConversations().catch((e) => console.error(`conversations: ${e}`))
    .then(() => replace(forms, ...profileForms(ws, selfUser, { errors, status })));
  return section("Your profile", status.node, errors.node, forms);
}

function profileForms(ws, selfUser, { errors, status }) {
  const mine = session.profiles.get(selfUser) || {};
  const here = (session.workspaceProfiles.get(ws.id) || new Map()).get(selfUser) || null;
  const hereProfile = (here && here.profile) || {};

  const everywhere = inputs(mine, kProfileTexts, kProfileSwitches, "");
  const saveEverywhere = onSubmit(async () => {
    const done = await attempt(errors, () => call("set_profile", { ...everywhere.values(), avatar: mine.avatar || "" },
                                                  "saving your profile"));
    if (done === undefined) return;
    status.say("Your profile is saved.");
    refreshConversations().catch((e) => console.error(`conversations: ${e}`));
  });

  const displayName = el("input", { type: "text", value: (here && here.displayName) || "",
                                    attrs: { "aria-label": `Name in ${ws.name}` } });
  const inWorkspace = inputs(hereProfile, kProfileTexts, kProfileSwitches.slice(0, 1), `In ${ws.name}: `);
  const sendWorkspaceProfile = async (clear) => {
    const done = await attempt(errors, () => call("set_workspace_profile", {
      workspaceId: ws.id, clear, displayName: displayName.value.trim(), ...inWorkspace.values(), avatar: hereProfile.avatar || "" },
      clear ? "clearing your workspace profile" : "saving your workspace profile"));
    if (done === undefined) return;
    status.say(clear ? `${ws.name} shows your profile everywhere again.` : `Your profile in ${ws.name} is saved.`);
    refreshConversations().catch((e) => console.error(`conversations: ${e}`));
  };

  return [el("form", { class: "profile-form", on: saveEverywhere },
             el("h4", { text: "Everywhere" }), ...everywhere.nodes,
             el("button", { type: "submit", text: "Save your profile" })),
          el("form", { class: "profile-form", on: onSubmit(() => sendWorkspaceProfile(false)) },
             el("h4", { text: `In ${ws.name} only` }), field(`Name in ${ws.name}`, displayName), ...inWorkspace.nodes,
             el("button", { type: "submit", text: `Save your profile in ${ws.name}` }),
             button(`Clear your profile in ${ws.name}`, () => sendWorkspaceProfile(true)))];
}
