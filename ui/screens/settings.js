// Settings, in the groups people look for them in: the account and its devices first, then
// notifications, privacy and trust, then the program (the server, updates, startup and the local agents).
// One group is shown at a time, chosen from a tab list that arrow keys move along; each group reads its
// state when it is shown and says every failure in words. A switch shows what is, read back after every
// change, not what was asked.
import { el, replace } from "../lib/dom.js";
import { accountGroup } from "./settings/account.js";
import { notificationsGroup } from "./settings/notifications.js";
import { privacyGroup } from "./settings/privacy.js";
import { programGroup } from "./settings/program.js";

/// The groups in their order: [name, builder of its panel's content].
const kGroups = [
  ["Account and devices", accountGroup],
  ["Notifications", notificationsGroup],
  ["Privacy and trust", privacyGroup],
  ["The program", programGroup],
];

/// The screen. `context` is handed to every group: {onSignedOut(), openConversation(conv)}; `group`
/// names the group shown first.
export function settingsView(context = {}, group = kGroups[0][0]) {
  const panel = el("div", { class: "settings-panel", attrs: { role: "tabpanel" } });
  const tabs = kGroups.map(([name]) => el("button", {
    type: "button", class: "tab", text: name,
    attrs: { role: "tab", id: `settings-tab-${kGroups.findIndex(([n]) => n === name)}` },
    on: { click: () => show(name), keydown: (e) => move(e, name) },
  }));
  const list = el("div", { class: "tabs", attrs: { role: "tablist", "aria-label": "Settings groups" } }, ...tabs);

  function show(name) {
    const at = kGroups.findIndex(([n]) => n === name);
    tabs.forEach((tab, i) => {
      tab.setAttribute("aria-selected", i === at ? "true" : "false");
      tab.tabIndex = i === at ? 0 : -1;
    });
    panel.setAttribute("aria-labelledby", tabs[at].id);
    replace(panel, ...kGroups[at][1](context));
  }
  function move(e, name) {
    const at = kGroups.findIndex(([n]) => n === name);
    const next = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: kGroups.length - 1 }[e.key];
    if (next === undefined) return;
    e.preventDefault();
    const to = (next + kGroups.length) % kGroups.length;
    show(kGroups[to][0]);
    tabs[to].focus();
  }
  show(kGroups.some(([n]) => n === group) ? group : kGroups[0][0]);
  return el("section", { class: "settings", attrs: { role: "region", "aria-label": "Settings" } },
            el("h2", { text: "Settings" }), list, panel);
}
