# Shared by test.sh and dev/stress_tests.sh: what each preset builds and how its tests run, so the
# stress script loads exactly the suites CI runs.
# shellcheck shell=bash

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

SANITIZER_ENV=(env
    "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=$ROOT/tests/tsan.supp"
    "ASAN_OPTIONS=detect_leaks=1" "LSAN_OPTIONS=suppressions=$ROOT/tests/lsan.supp"
    "UBSAN_OPTIONS=halt_on_error=1 print_stacktrace=1")

# The targets each preset's suite needs; none means everything. The engine is concurrent: its tests
# run again under ThreadSanitizer, and the engine's, the application's and the views' under
# AddressSanitizer and UBSan.
suite_targets() {
    case "$1" in
        ci) ;;
        tsan) echo core_tests ;;
        asan) echo core_tests app_tests ui_tests ;;
        *) echo "no suite for preset $1" >&2; return 1 ;;
    esac
}

# Runs one preset's suite (already built) with JOBS tests at once; extra arguments go to every ctest
# call. Runs every part even when one fails, and fails if any did.
run_suite() {
    local preset="$1" jobs="$2"; shift 2
    local dir="$ROOT/build/$preset" status=0
    local common=(--test-dir "$dir" --output-on-failure "$@")
    case "$preset" in
        ci)
            "${WITH_KEYRING[@]}" ctest "${common[@]}" -LE no_secret_service -j "$jobs" || status=1
            "${NO_KEYRING[@]}" ctest "${common[@]}" -L no_secret_service -j "$jobs" || status=1
            ;;
        tsan)
            "${SANITIZER_ENV[@]}" ctest "${common[@]}" -L core -j "$jobs" || status=1
            ;;
        asan)
            "${SANITIZER_ENV[@]}" "${WITH_KEYRING[@]}" ctest "${common[@]}" -L "core|app|ui" \
                -LE no_secret_service -j "$jobs" || status=1
            "${SANITIZER_ENV[@]}" "${NO_KEYRING[@]}" ctest "${common[@]}" -L no_secret_service \
                -j "$jobs" || status=1
            ;;
        *) echo "no suite for preset $preset" >&2; return 1 ;;
    esac
    return "$status"
}
