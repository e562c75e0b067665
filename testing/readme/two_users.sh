#!/usr/bin/env bash
# The README's two-user example, run as it reads (the build folder and a free port put in place of
# "build" and 8080), from the top of the repository, in the two settings the README names:
#
# - a desktop session whose bus has a Secret Service (a bus and a keyring of this test's own): both
#   programs open a profile of their own, the keyring holds one key for each data folder, and the folder
#   mktemp made stays behind with the second program's data;
# - a plain terminal without a session bus: each program runs a trial of its own, the folder mktemp made
#   stays behind empty, and no trial folder outlives its program.
#
# In both, "kill %1 %2 %3" ends the three jobs, each with exit code 0. The programs run headless (no
# display), which is all the example needs of them until someone registers in a window.
#
#   two_users.sh <source folder> <build folder>
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
started=()  # this test's own bus and keyring, ended last
cleanup() {
  local pid
  for pid in $(jobs -p) "${started[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for pid in "${started[@]}"; do
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "two_users: $*" >&2
  for log in "$work"/*/jobs.log; do [ -f "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }; done
  exit 1
}

# The example: the second fenced block after the words that open it.
block=$(awk '/^To chat between two users/ {on = 1} on && /^```$/ {if (++fences == 2) exit; next} on && fences == 1' \
  "$source/README.md")
[ "$(grep -c . <<<"$block")" = 3 ] || fail "the README's two-user example is not three lines: $block"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
block=$(sed -e "s#^build/#$build/#" -e "s#scripts/launch build #scripts/launch $build #g" -e "s#8080#$port#g" <<<"$block")

# Waits (90 s at most, sanitizer builds on a busy machine) until `test` succeeds.
await() {
  local what=$1
  shift
  for _ in $(seq 1 900); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what"
}

# A home of its own for one setting, with no display and none of the program's variables.
enter_setting() {
  local dir=$work/$1
  mkdir -p "$dir/home" "$dir/tmp" "$dir/run"
  chmod 700 "$dir/run"
  export HOME=$dir/home TMPDIR=$dir/tmp XDG_RUNTIME_DIR=$dir/run
  unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
  unset VELNOR_WS VELNOR_ALLOW_MULTI_INSTANCE VELNOR_DB_KEY VELNOR_RECOVERY_CODE VELNOR_HTTP_URL VELNOR_KC_URL
  setting=$dir
}

# Both programs have opened a profile once each one's database is there (made with its key, whatever
# folder its program runs with).
both_open() { [ "$(find "$setting" -path '*/profiles/default/velnor.db' -size +0 | grep -c .)" = 2 ]; }

run_example() {
  cd "$source"
  eval "$block" 2>>"$setting/jobs.log" >>"$setting/jobs.log"
  await "the two programs' profiles did not open" both_open
  sleep 2  # what a program says after its database is made (its core's start) has been said
  if grep -E "didn't open|keychain|degraded" "$setting/jobs.log" >&2; then fail "a profile did not open"; fi
}

end_example() {
  kill %1 %2 %3
  local job
  for job in 1 2 3; do wait "%$job" || fail "job $job ended with exit code $?"; done
}

# The accounts of the Secret Service's items of the service "velnor".
keyring_accounts() {
  local items path
  items=$(gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.SearchItems "{'service': 'velnor'}")
  for path in $(grep -o "/org/freedesktop/secrets/collection/[^']*" <<<"$items"); do
    gdbus call --session --dest org.freedesktop.secrets --object-path "$path" \
      --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Item Attributes |
      grep -o "'account': '[^']*'" | cut -d"'" -f4
  done | sort
}

has_owner() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

# Starts a program of the session outside this shell's jobs, which are the example's alone (%1 %2 %3).
start_beside() {
  ("$@" 0<&0 >/dev/null 2>&1 & echo $! >"$work/pid")
  started+=("$(cat "$work/pid")")
}

# A desktop session: a session bus in the runtime folder, a keyring on it, unlocked.
enter_setting desktop
start_beside dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
await "the session bus did not start" test -S "$XDG_RUNTIME_DIR/bus"
head -c 18 /dev/urandom | base64 >"$work/password"
start_beside gnome-keyring-daemon --unlock --components=secrets --foreground <"$work/password"
await "the keyring did not start" has_owner org.freedesktop.secrets
run_example
grep -q "running a trial" "$setting/jobs.log" && fail "a program ran a trial in a session with a Secret Service"
accounts=$(keyring_accounts)
[ "$(grep -c . <<<"$accounts")" = 2 ] || fail "the keyring holds the keys $accounts, not one for each data folder"
grep -qx 'db-key-default' <<<"$accounts" || fail "the default data folder's key is not db-key-default: $accounts"
grep -Eqx 'db-key-default@[0-9a-f]{16}' <<<"$accounts" || fail "the second data folder's key has no name of its own: $accounts"
end_example
[ -s "$HOME/.local/share/chat.velnor.desktop/profiles/default/velnor.db" ] || fail "the first program kept no profile"
ls "$TMPDIR"/tmp.*/chat.velnor.desktop/profiles/default/velnor.db >/dev/null || fail "the mktemp folder kept no profile"
for pid in "${started[@]}"; do kill -TERM "$pid"; done
started=()

# A plain terminal: no session bus at all.
enter_setting terminal
run_example
[ "$(grep -c 'running a trial' "$setting/jobs.log")" = 2 ] || fail "the programs did not run two trials"
end_example
left=$(find "$TMPDIR" -mindepth 1 -maxdepth 1)
[ "$(grep -c . <<<"$left")" = 1 ] && [ -d "$left" ] && [ -z "$(ls -A "$left")" ] ||
  fail "the temporary folder holds $left, not the empty folder mktemp made"
exit 0
