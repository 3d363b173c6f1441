#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with ctest.
source "$(dirname "$0")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
ensure_tus_peer

JOBS="$(nproc)"

echo "== Build and test (ci)"
build_preset ci
ctest --test-dir "$ROOT/build/ci" --output-on-failure -j "$JOBS"

# The engine is concurrent: its tests run again under both sanitizers.
echo "== Engine tests under ThreadSanitizer"
build_preset tsan core_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp" \
    ctest --test-dir "$ROOT/build/tsan" -L core --output-on-failure -j "$JOBS"

echo "== Engine tests under AddressSanitizer and UBSan"
build_preset asan core_tests
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
    ctest --test-dir "$ROOT/build/asan" -L core --output-on-failure -j "$JOBS"

echo "All tests passed."
