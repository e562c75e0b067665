// A developer's part of the diagnostics: a test event of their own words sent to the assistant's session
// (`assistant_send`), to see what the agent makes of one.
import { el } from "../../lib/dom.js";
import { call, errorRegion, attempt, statusLine } from "../../lib/calls.js";
import { field } from "../../lib/dialog.js";

export function assistantTestEvent() {
  const errors = errorRegion();
  const status = statusLine();
  const testEvent = el("input", { type: "text", attrs: { "aria-label": "Test event text" } });
  return el("div", { class: "subsection", attrs: { role: "group", "aria-label": "Assistant test event" } },
            el("h4", { text: "Assistant test event" }),
            el("form", { class: "inline-form", on: { submit: async (e) => {
              e.preventDefault();
              const done = await attempt(errors, () => call("assistant_send", { text: testEvent.value }, "sending a test event"));
              if (done === undefined) return;
              testEvent.value = "";
              status.say("The test event went to the assistant's session; its activity is in Settings → The program.");
            } } }, field("Test event text", testEvent), el("button", { type: "submit", text: "Send a test event" })),
            status.node, errors.node);
}
