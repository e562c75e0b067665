#!/usr/bin/env bash
# Runs the program headless in a private home: it comes up, opens the default profile, answers a second
# launch by forwarding it, and ends with exit code 0 on SIGTERM.
set -euo pipefail
program=$1
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset VELNOR_ALLOW_MULTI_INSTANCE VELNOR_WS VELNOR_HTTP_URL VELNOR_KC_URL VELNOR_RESTORE_BACKUP
# No display: the program built with the window layer runs headless too.
unset DISPLAY WAYLAND_DISPLAY
export VELNOR_DB_KEY=headless-run-key
# No session bus: the credential store is unreachable at once rather than after a time-out.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$home/no-bus

"$program" --version | grep -q '^velnor-desktop [0-9]'

"$program" 2>"$home/stderr" &
pid=$!
db=$XDG_DATA_HOME/chat.velnor.desktop/profiles/default/velnor.db
for _ in $(seq 1 1200); do
  [ -s "$db" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$home/stderr"; echo "the program ended early"; exit 1; }
  sleep 0.1
done
[ -s "$db" ] || { cat "$home/stderr"; echo "the default profile did not open"; exit 1; }
grep -q 'running headless' "$home/stderr" || { cat "$home/stderr"; echo "no headless line"; exit 1; }

# A second launch hands over to the first and ends.
timeout 30 "$program" 2>/dev/null

kill -TERM "$pid"
code=0
wait "$pid" || code=$?
[ "$code" = 0 ] || { cat "$home/stderr"; echo "exit code $code"; exit 1; }
if grep -q 'Failed to setup app' "$home/stderr"; then cat "$home/stderr"; exit 1; fi
grep -q "$VELNOR_DB_KEY" "$home/stderr" && { echo "the key reached a diagnostic line"; exit 1; }
exit 0
