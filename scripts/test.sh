#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with ctest.
source "$(dirname "$0")/common.sh"
source "$ROOT/scripts/suites.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
ensure_tus_peer
ensure_comma_locale

JOBS="$(nproc)"

# The key enum and the texts record are generated from the translation table's keys and committed: they
# must be exactly what the generator makes of the table as it stands.
echo "== Generated text files"
python3 "$ROOT/scripts/dev/gen_strings.py" --check

echo "== Build and test (ci)"
build_preset ci
# The screens' lint must be clean: every name a view uses resolves, App, Strings and EventsGlobal
# included, so a misspelt property fails here instead of reading as undefined at run time.
echo "== QML lint"
if ! cmake --build "$ROOT/build/ci" --target lumaro_ui_qmllint; then
    echo "QML lint: warnings above" >&2
    exit 1
fi
run_suite ci "$JOBS"

echo "== Engine tests under ThreadSanitizer"
# shellcheck disable=SC2046 # the targets are words
build_preset tsan $(suite_targets tsan)
run_suite tsan "$JOBS"

echo "== Engine and application tests under AddressSanitizer and UBSan"
# shellcheck disable=SC2046
build_preset asan $(suite_targets asan)
run_suite asan "$JOBS"

echo "All tests passed."
