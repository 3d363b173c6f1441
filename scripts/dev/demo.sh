#!/usr/bin/env bash
# The application signed in to a demo service on 127.0.0.1 (scripts/run.sh --demo): the tests' fake
# service run as a program, with the account "demo" (password "demo"), a club's events and photos, and
# 40 sample photos to add. Everything lives in build/run/demo, made afresh each time, and the keychain is
# a private Secret Service (tests/with_secret_service.sh): the user's own data folder and keychain are
# never touched. The service and its data live as long as the application runs.
source "$(dirname "$0")/../common.sh"

DEMO_DIR="$ROOT/build/run/demo"

if [ "${1-}" = "--inside" ]; then
    # Inside the private Secret Service: the service leaves the data folder signed in to itself (its
    # settings file and a keychain entry), then the application starts on the user's display.
    export LRO_UPLOADER_DATA_DIR="$DEMO_DIR/data"
    "$ROOT/build/run/tests/demo_service" --photos "$DEMO_DIR/photos" --sign-in >"$DEMO_DIR/service.out" &
    service_pid=$!
    trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null' EXIT
    server=""
    for _ in $(seq 1 1200); do
        server="$(sed -n 's/^server //p' "$DEMO_DIR/service.out")"
        [ -n "$server" ] && break
        kill -0 "$service_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$server" ]; then
        echo "The demo service did not start." >&2
        exit 1
    fi
    echo "Demo service: $server, user \"demo\", password \"demo\"."
    echo "Photos to add: $DEMO_DIR/photos (uploads are limited to 16 Mbit/s in the settings, so a pause can be seen)."
    display=()
    [ -n "$LRO_DEMO_DISPLAY" ] && display+=(DISPLAY="$LRO_DEMO_DISPLAY" XAUTHORITY="$LRO_DEMO_XAUTHORITY")
    [ -n "$LRO_DEMO_WAYLAND_DISPLAY" ] && display+=(WAYLAND_DISPLAY="$LRO_DEMO_WAYLAND_DISPLAY")
    env "${display[@]}" "$ROOT/build/run/src/lumaro-uploader"
    exit $?
fi

if [ -z "${DISPLAY-}" ] && [ -z "${WAYLAND_DISPLAY-}" ]; then
    echo "The application needs a display: run this from a desktop session (or under xvfb-run)." >&2
    exit 1
fi

# The demo service is built from the tests' sources: it needs the test packages too.
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cmake --preset run -DLRO_BUILD_TESTS=ON -S "$ROOT" >/dev/null
cmake --build "$ROOT/build/run" --target lumaro-uploader demo_service

rm -rf "$DEMO_DIR"
mkdir -p "$DEMO_DIR/data"
chmod 700 "$DEMO_DIR/data"
# The private session's wrapper hides the display (its keyring must never prompt) and moves HOME and
# XDG_RUNTIME_DIR: the display is handed to the application under other names, with absolute paths.
wayland="${WAYLAND_DISPLAY-}"
if [ -n "$wayland" ] && [ "${wayland#/}" = "$wayland" ]; then wayland="${XDG_RUNTIME_DIR-}/$wayland"; fi
exec env LRO_DEMO_DISPLAY="${DISPLAY-}" LRO_DEMO_XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}" \
    LRO_DEMO_WAYLAND_DISPLAY="$wayland" "$ROOT/tests/with_secret_service.sh" "$0" --inside
