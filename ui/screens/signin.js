// Signing in: a user name (the protocol test server takes it as the user id), or the identity provider's
// sign-in where the server has one (its version document names an issuer). When this profile already
// holds the account's registration (a person who signed out), signing in takes it up again
// (`resume_after_auth`) with the history kept; otherwise the device registers. On a device after the
// first, the approval asked of an existing device or the account recovered with its recovery phrase.
// Another profile of this computer can be chosen instead. `onSignedIn()` is called once the device may
// read and send.
import { el, button } from "../lib/dom.js";
import { call, errorRegion, attempt } from "../lib/calls.js";
import { onUiEvent } from "../lib/events.js";
import { openDialog, field } from "../lib/dialog.js";
import { profilesPanel } from "../lib/local_profiles.js";

/// The sign-in. `signedOutAs` names the user who signed out of this profile in this window, whose
/// registration the profile still holds: the form then signs in; otherwise it registers this device.
export function signInView({ onSignedIn, signedOutAs = "" }) {
  const errors = errorRegion();
  const userName = el("input", { type: "text", autocomplete: "username", value: signedOutAs, attrs: { "aria-label": "User name" } });
  // The name this device registers under, which the account's other devices list it by: the program's
  // suggestion (the computer and the program), for the person to make their own.
  const deviceName = el("input", { type: "text", autocomplete: "off", attrs: { "aria-label": "Device name" } });
  call("default_device_name", {}, "naming this device").then((name) => { if (!deviceName.value) deviceName.value = String(name); })
    .catch(() => {});
  const profileLine = el("p", { class: "note" });
  call("profile_state").then((p) => {
    if (p && p.profileId) profileLine.textContent = `For the profile “${p.profileId}” on this computer.`;
  }).catch(() => {});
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

  /// Takes up the registration this profile holds, if any: true when it was taken up for `expected` (any
  /// user when none is named); false when the profile holds none. Fails when it holds another user's.
  async function resumeStored(expected) {
    const snapshot = await call("resume_after_auth", {}, "signing in");
    if (!snapshot) return false;
    if (expected && snapshot.selfUser && snapshot.selfUser !== expected) {
      await call("sign_out", {}, "signing out");
      throw `This profile belongs to ${snapshot.selfUser}: sign in as ${snapshot.selfUser}, or use another profile for ${expected}.`;
    }
    await registered();
    return true;
  }

  async function register(auth, expected) {
    if (await resumeStored(expected)) return;
    let device = deviceName.value.trim();
    if (!device) {
      try {
        device = await call("default_device_name", {}, "naming this device");
      } catch {
        // A device named by the program's default is still registered.
        device = "Velnor desktop";
      }
    }
    await call("register", { auth, name: device }, "registering");
    await registered();
  }

  const form = el("form", { class: "signin-form", on: { submit: (e) => {
    e.preventDefault();
    const name = userName.value.trim();
    if (!name) {
      errors.show("Enter a user name to sign in or register.");
      return;
    }
    attempt(errors, () => register(name, name));
  } } }, field("User name", userName), signedOutAs ? null : field("Device name", deviceName),
         el("button", { type: "submit", text: signedOutAs ? "Sign in" : "Register" }));

  const provider = button("Sign in with the identity provider", () => attempt(errors, async () => {
    const result = await call("oidc_login", { mode: "login" }, "signing in at the identity provider");
    await register(result.accessToken, null);
  }));
  const providerPart = el("div", { hidden: true }, el("p", { text: "or" }), provider);
  // The identity provider is offered only where the server names one.
  attempt(null, () => call("server_meta", {}, "asking the server how it signs people in")).then((doc) => {
    providerPart.hidden = !(doc && typeof doc.oidc_issuer === "string" && doc.oidc_issuer);
  });

  const view = el("section", { class: "signin", attrs: { role: "region", "aria-label": "Sign in" } },
                  el("h1", { text: "Sign in to Velnor" }), profileLine,
                  el("p", { class: "note", text: signedOutAs
                    ? "Sign in again: your messages on this computer are kept."
                    : "Register this device with your user name. Signed out before? The same user name signs in again, and your messages on this computer are kept." }),
                  form, providerPart, approval, errors.node,
                  button("Use another profile", () => openDialog("Profiles on this computer", profilesPanel().node)));
  queueMicrotask(() => userName.focus());
  return view;
}
