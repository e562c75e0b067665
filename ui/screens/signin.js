// Signing in: a user name registered on the server (the protocol test server takes it as the user id), or
// the identity provider's sign-in; on a device after the first, the approval asked of an existing device or
// the account recovered with its recovery phrase. `onSignedIn()` is called once the device may read and send.
import { el, button } from "../lib/dom.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { onUiEvent } from "../lib/events.js";
import { field } from "../lib/dialog.js";

export function signInView({ onSignedIn }) {
  const errors = errorRegion();
  const userName = el("input", { type: "text", autocomplete: "username", attrs: { "aria-label": "User name" } });
  const phrase = el("textarea", { rows: 2, autocomplete: "off", spellcheck: false,
                                  attrs: { "aria-label": "Recovery phrase" } });
  const waiting = el("p", { class: "note", hidden: true });
  const approval = el("section", { class: "approval", hidden: true, attrs: { "aria-label": "Approval" } },
                      el("h2", { text: "This device needs approval" }),
                      el("p", { text: "Approve it on a device already signed in, or recover the account with its recovery phrase." }),
                      button("Request approval", async () => {
                        const asked = await attempt(errors, () => call("request_approval", {}, "asking for approval"));
                        if (asked !== undefined) {
                          waiting.hidden = false;
                          waiting.textContent = "Approval requested: approve this device on one already signed in.";
                        }
                      }),
                      waiting,
                      field("Recovery phrase", phrase),
                      button("Recover", async () => {
                        const done = await attempt(errors, () => call("recover_approve", { phrase: phrase.value.trim() },
                                                                     "recovering the account"));
                        phrase.value = "";
                        if (done !== undefined) finish();
                      }));
  let finished = false;
  const finish = () => {
    if (finished) return;
    finished = true;
    stopListening();
    onSignedIn();
  };
  const stopListening = onUiEvent("approved", finish);

  async function registered() {
    const approved = await call("is_approved", {}, "checking the approval");
    if (approved) finish();
    else approval.hidden = false;
  }

  async function register(auth) {
    let device = "Velnor desktop";
    try {
      device = await call("default_device_name", {}, "naming this device");
    } catch {
      // A device named by the program's default is still registered.
    }
    await call("register", { auth, name: device }, "registering");
    await registered();
  }

  const form = el("form", { class: "signin-form", on: { submit: (e) => {
    e.preventDefault();
    const name = userName.value.trim();
    if (!name) {
      errors.show("Enter a user name to register.");
      return;
    }
    attempt(errors, () => register(name));
  } } }, field("User name", userName), el("button", { type: "submit", text: "Register" }));

  const provider = button("Sign in with the identity provider", () => attempt(errors, async () => {
    const result = await call("oidc_login", { mode: "login" }, "signing in at the identity provider");
    await register(result.accessToken);
  }));

  const view = el("section", { class: "signin", attrs: { role: "region", "aria-label": "Sign in" } },
                  el("h1", { text: "Sign in to Velnor" }), form, el("p", { text: "or" }), provider, approval,
                  errors.node);
  queueMicrotask(() => userName.focus());
  return view;
}
