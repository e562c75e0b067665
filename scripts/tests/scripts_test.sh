#!/usr/bin/env bash
# scripts/setup and scripts/test against stand-ins of the package tools, the build and ctest, in a scratch
# copy of the scripts: which packages are installed and how (as root, as a sudo user), and what
# scripts/test runs with and without ctest arguments. Each stand-in writes one line to the log.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; echo "--- log:"; cat "$work/log"; failures=$((failures + 1)); }

# The repository as the scripts see it: the scripts and the lock files whose sums they keep.
repo=$work/repo
mkdir -p "$repo/testing/mcp_client" "$repo/testing/ui"
cp -r "$source_dir/scripts" "$repo/"
for f in package-lock.json testing/mcp_client/package-lock.json testing/ui/package-lock.json; do
  cp "$source_dir/$f" "$repo/$f"
done

# A PATH of the stand-ins and of the few real tools the scripts use, so that no real package tool,
# npm, cmake or ctest is found.
bin=$work/bin
mkdir -p "$bin"
for tool in bash sh env cat cut sed grep mkdir rm cp dirname basename sha256sum nproc tr head; do
  ln -s "$(command -v "$tool")" "$bin/$tool"
done
stub() { printf '#!/usr/bin/env bash\n%s\n' "$2" > "$bin/$1"; chmod +x "$bin/$1"; }
stub id '[ "$1" = -u ] && echo "$FAKE_UID"'
stub sudo 'echo "sudo $*" >> "$LOG"; SUDO_RAN=1 exec "$@"'
# Installed: every package but those FAKE_MISSING names.
stub dpkg-query 'for p in $FAKE_MISSING; do [ "$p" = "${@: -1}" ] && exit 1; done; echo "install ok installed"'
stub apt-get 'echo "apt-get${SUDO_RAN:+ (under sudo)} $*" >> "$LOG"
for p in "$@"; do [ "$p" = npm ] && cp "$STUBS/npm-tool" "$STUBS/npm"; done; exit 0'
stub npm-tool 'echo "npm $*" >> "$LOG"; mkdir -p node_modules'
stub cmake 'echo "cmake $*" >> "$LOG"'
# ctest -N answers FAKE_PARALLEL for a selection without the serial suites, FAKE_SERIAL for one of them.
stub ctest 'if [[ " $* " == *" -N "* ]]; then
  if [[ " $* " == *" -LE serial "* ]]; then echo "Total Tests: $FAKE_PARALLEL"; else echo "Total Tests: $FAKE_SERIAL"; fi
else echo "ctest $*" >> "$LOG"; fi'
printf '#!/usr/bin/env bash\necho "fuzz $*" >> "$LOG"\n' > "$repo/scripts/fuzz"

run() {  # run <script> [args...] under the stand-ins; the log and the exit status are kept
  : > "$work/log"
  set +e
  env -i PATH="$bin" HOME="$work" LOG="$work/log" STUBS="$bin" FAKE_UID="${FAKE_UID:-0}" \
    FAKE_MISSING="${FAKE_MISSING:-}" FAKE_PARALLEL="${FAKE_PARALLEL:-1}" FAKE_SERIAL="${FAKE_SERIAL:-1}" \
    VELNOR_JOBS=2 "$repo/scripts/$@" > "$work/out" 2>&1
  status=$?
  set -e
}
logged() { grep -qxF -- "$1" "$work/log"; }
line_of() { grep -nxF -- "$1" "$work/log" | head -n1 | cut -d: -f1; }

# Installing: one update, then one install of what is missing, node and npm among them, under sudo
# for a user who is not root and without it for root.
for uid in 1000 0; do
  rm -f "$bin/npm" "$repo/node_modules/.velnor-lock-sum"
  FAKE_UID=$uid FAKE_MISSING="nodejs npm lld" run setup test
  if [ "$uid" = 0 ]; then how="apt-get"; else how="apt-get (under sudo)"; fi
  update="$how update -qq"
  install="$how install -y -qq --no-install-recommends lld nodejs npm"
  [ "$status" = 0 ] || fail "setup as uid $uid ended with $status: $(cat "$work/out")"
  logged "$update" || fail "setup as uid $uid: no '$update'"
  logged "$install" || fail "setup as uid $uid: no '$install'"
  [ "$(grep -c '^apt-get' "$work/log")" = 2 ] || fail "setup as uid $uid: apt-get ran other than twice"
  [ "$(line_of "$update")" -lt "$(line_of "$install")" ] 2>/dev/null || fail "setup as uid $uid: install before update"
done
# An npm on PATH serves, whatever package brought it; nothing is installed then.
cp "$bin/npm-tool" "$bin/npm"
FAKE_UID=1000 FAKE_MISSING="npm" run setup test
[ "$status" = 0 ] && ! grep -q apt-get "$work/log" || fail "setup installed npm beside an npm on PATH"

# scripts/test with ctest arguments runs what they select and nothing else.
FAKE_PARALLEL=3 FAKE_SERIAL=0 run test -L json
[ "$status" = 0 ] || fail "test -L json ended with $status: $(cat "$work/out")"
logged "ctest --test-dir build-test -j 2 --output-on-failure --timeout 600 -LE serial -L json" ||
  fail "test -L json did not run the json tests"
[ "$(grep -c '^ctest' "$work/log")" = 1 ] || fail "test -L json ran another ctest pass"
! grep -q "fuzz" "$work/log" || fail "test -L json built or ran the fuzz targets"
FAKE_PARALLEL=0 FAKE_SERIAL=1 run test -R native.ActorTiming
logged "ctest --test-dir build-test --output-on-failure --timeout 600 -L serial -R native.ActorTiming" &&
  [ "$(grep -c '^ctest' "$work/log")" = 1 ] || fail "test -R of a serial suite did not run it alone"
FAKE_PARALLEL=0 FAKE_SERIAL=0 run test -R no.such.suite
[ "$status" != 0 ] && grep -q "no test matches -R no.such.suite" "$work/out" ||
  fail "test -R of nothing did not fail in words: $(cat "$work/out")"
# Without arguments: every test, the serial suites after the rest, then the fuzz targets.
run test
[ "$status" = 0 ] && logged "ctest --test-dir build-test -j 2 --output-on-failure --timeout 600 -LE serial" &&
  logged "ctest --test-dir build-test --output-on-failure --timeout 600 -L serial" && logged "fuzz 60" &&
  grep -q "^cmake --build build-fuzz" "$work/log" || fail "test without arguments left out a step"

[ "$failures" = 0 ] && echo "scripts: all passed"
exit "$failures"
