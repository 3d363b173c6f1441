#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with ctest.
source "$(dirname "$0")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
ensure_tus_peer
ensure_comma_locale

JOBS="$(nproc)"
# The application's tests keep sign-ins in a real Secret Service, started for the run by this wrapper;
# a keychain test that finds none fails instead of being skipped.
WITH_KEYRING=("$ROOT/tests/with_secret_service.sh")
export LRO_REQUIRE_SECRET_SERVICE=1
# The number tests fail instead of being skipped when no locale with a decimal comma exists.
export LRO_REQUIRE_COMMA_LOCALE=1
# Tests labelled no_secret_service prove the keychain without any Secret Service: they run outside the
# wrapper, with a session bus address that leads nowhere.
NO_KEYRING=(env -u LRO_TEST_SECRET_SERVICE -u DISPLAY -u WAYLAND_DISPLAY
    DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus)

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
"${WITH_KEYRING[@]}" ctest --test-dir "$ROOT/build/ci" -LE no_secret_service --output-on-failure -j "$JOBS"
"${NO_KEYRING[@]}" ctest --test-dir "$ROOT/build/ci" -L no_secret_service --output-on-failure

# The engine is concurrent: its tests run again under both sanitizers, and the application's under
# AddressSanitizer and UBSan, and the window's views too.
echo "== Engine tests under ThreadSanitizer"
build_preset tsan core_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp" \
    ctest --test-dir "$ROOT/build/tsan" -L core --output-on-failure -j "$JOBS"

echo "== Engine and application tests under AddressSanitizer and UBSan"
build_preset asan core_tests app_tests ui_tests
ASAN_OPTIONS="detect_leaks=1" LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp" \
    UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
    "${WITH_KEYRING[@]}" ctest --test-dir "$ROOT/build/asan" -L "core|app|ui" -LE no_secret_service \
    --output-on-failure -j "$JOBS"
ASAN_OPTIONS="detect_leaks=1" LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp" \
    UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
    "${NO_KEYRING[@]}" ctest --test-dir "$ROOT/build/asan" -L no_secret_service --output-on-failure

echo "All tests passed."
