#!/usr/bin/env bash
# Runs the suites CI runs K times (default 3) on a loaded machine: at -j twice the cores, beside twice
# the cores of busy loops. The presets default to all of CI's: ci, then the ThreadSanitizer and the
# AddressSanitizer builds. Lists every test that failed at least once, with its output, and exits
# non-zero if any did.
#   scripts/dev/stress_tests.sh [K] [PRESET ...]
source "$(dirname "$0")/../common.sh"
source "$ROOT/scripts/suites.sh"

REPEATS="${1:-3}"
shift || true
PRESETS=("$@")
[ "${#PRESETS[@]}" -gt 0 ] || PRESETS=(ci tsan asan)
LOAD=$((2 * $(nproc)))

ensure_tus_peer
ensure_comma_locale
for preset in "${PRESETS[@]}"; do
    echo "== Build ($preset)"
    # shellcheck disable=SC2046 # the targets are words
    build_preset "$preset" $(suite_targets "$preset")
done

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
    for preset in "${PRESETS[@]}"; do
        echo "== Round $round of $REPEATS, $preset: -j $LOAD beside $LOAD busy loops"
        log="$LOGS/$preset.round$round.log"
        run_suite "$preset" "$LOAD" >"$log" 2>&1 || true
        grep -h "tests passed" "$log" || true
    done
done
stop_load

# ctest's summary names each failed test on a tab-indented line: "  12 - Suite.Name (Failed)".
failed=""
for preset in "${PRESETS[@]}"; do
    failed+="$(awk -v preset="$preset" '
        /^The following tests FAILED:/ { f = 1; next }
        f && /^\t/ { sub(/^[ \t]*[0-9]+ - /, ""); sub(/ \(.*$/, ""); print preset, $0; next }
        { f = 0 }' "$LOGS/$preset".round*.log)"$'\n'
done
failed="$(sed '/^$/d' <<<"$failed" | sort | uniq -c)"
if [ -z "$failed" ]; then
    echo "== No test failed in $REPEATS rounds of ${PRESETS[*]} (logs in $LOGS)"
    exit 0
fi
echo "== Tests that failed (times out of $REPEATS, preset, test):"
echo "$failed"
while read -r _ preset name; do
    echo
    echo "==== $name ($preset)"
    # A test's block: its result line, then its output, up to the next test's line or the summary.
    awk -v name="$name" '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { show = ($4 == name) }
                         /^ *Start +[0-9]+: / || /tests passed, / { show = 0 }
                         show' "$LOGS/$preset".round*.log
done <<<"$failed"
echo "(logs in $LOGS)"
exit 1
