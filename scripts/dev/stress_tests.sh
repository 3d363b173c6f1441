#!/usr/bin/env bash
# Runs the whole test suite of the ci build K times (default 3) on a loaded machine: at -j twice the
# cores, beside twice the cores of busy loops. Lists every test that failed at least once, with its
# output, and exits non-zero if any did.
#   scripts/dev/stress_tests.sh [K]
source "$(dirname "$0")/../common.sh"

REPEATS="${1:-3}"
LOAD=$((2 * $(nproc)))
# As scripts/test.sh runs the suite: a private Secret Service for the keychain tests, the keychain and
# number tests failing instead of skipping, and the no_secret_service tests outside the wrapper.
WITH_KEYRING=("$ROOT/tests/with_secret_service.sh")
export LRO_REQUIRE_SECRET_SERVICE=1
export LRO_REQUIRE_COMMA_LOCALE=1
NO_KEYRING=(env -u LRO_TEST_SECRET_SERVICE -u DISPLAY -u WAYLAND_DISPLAY
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus)

ensure_tus_peer
ensure_comma_locale
echo "== Build (ci)"
build_preset ci

LOGS="$(mktemp -d "${TMPDIR:-/tmp}/lro-stress.XXXXXX")"
BUSY=()
stop_load() { [ "${#BUSY[@]}" -eq 0 ] || kill "${BUSY[@]}" 2>/dev/null || true; }
trap stop_load EXIT
trap 'exit 130' INT TERM
for _ in $(seq "$LOAD"); do
    (while :; do :; done) &
    BUSY+=($!)
done

for round in $(seq "$REPEATS"); do
    echo "== Round $round of $REPEATS: -j $LOAD beside $LOAD busy loops"
    "${WITH_KEYRING[@]}" ctest --test-dir "$ROOT/build/ci" -LE no_secret_service --output-on-failure \
        -j "$LOAD" >"$LOGS/round$round.log" 2>&1 || true
    "${NO_KEYRING[@]}" ctest --test-dir "$ROOT/build/ci" -L no_secret_service --output-on-failure \
        -j "$LOAD" >>"$LOGS/round$round.log" 2>&1 || true
    grep -h "tests passed" "$LOGS/round$round.log" || true
done
stop_load

# ctest's summary names each failed test on a tab-indented line: "  12 - Suite.Name (Failed)".
failed="$(awk '/^The following tests FAILED:/ { f = 1; next }
               f && /^\t/ { sub(/^[ \t]*[0-9]+ - /, ""); sub(/ \(.*$/, ""); print; next }
               { f = 0 }' "$LOGS"/round*.log | sort | uniq -c)"
if [ -z "$failed" ]; then
    echo "== No test failed in $REPEATS rounds (logs in $LOGS)"
    exit 0
fi
echo "== Tests that failed (times out of $REPEATS):"
echo "$failed"
while read -r _ name; do
    echo
    echo "==== $name"
    # A test's block: its result line, then its output, up to the next test's line or the summary.
    awk -v name="$name" '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { show = ($4 == name) }
                         /^ *Start +[0-9]+: / || /tests passed, / { show = 0 }
                         show' "$LOGS"/round*.log
done <<<"$failed"
echo "(logs in $LOGS)"
exit 1
