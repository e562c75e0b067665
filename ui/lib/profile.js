// The profile's state while it opens, as `profile_state` answers it. Each state the page shows is also
// written to the console as one line "velnor page: profile <id>: <state>[ — <error>] (server <WebSocket
// URL> | no server)"; with no developer tools, WebKit writes the console to standard error.

/// How often the profile's state is asked again while it is "opening".
export const kProfilePollMs = 500;

let lastLine = "";

/// Asks for the profile's state once: {profile, server, line}, or {error, line} when the commands fail.
export async function readProfile() {
  let result;
  try {
    const profile = await velnor.invoke("profile_state");
    const server = await velnor.invoke("get_server_config");
    const line = `profile ${profile.profileId}: ${profile.state}` + (profile.error ? ` — ${profile.error}` : "") +
                 (server ? ` (server ${server.wsUrl})` : " (no server)");
    result = { profile, server, line };
  } catch (error) {
    result = { error: String(error), line: `profile: ${String(error)}` };
  }
  if (result.line !== lastLine) {
    lastLine = result.line;
    console.info(`velnor page: ${result.line}`);
  }
  return result;
}

/// Asks until the profile has left "opening", calling `onState(result)` for each answer; the last answer.
export async function settledProfile(onState) {
  for (;;) {
    const result = await readProfile();
    onState(result);
    if (result.error || result.profile.state !== "opening") return result;
    await new Promise((resolve) => setTimeout(resolve, kProfilePollMs));
  }
}
