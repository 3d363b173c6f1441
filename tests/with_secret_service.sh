#!/usr/bin/env bash
# Runs a command against a private, unlocked Secret Service: a fresh D-Bus session with gnome-keyring
# whose files live in a temporary folder that is removed afterwards.
#   tests/with_secret_service.sh COMMAND [ARGS...]
# The command sees LRO_TEST_SECRET_SERVICE=1. Its exit status is the script's.
set -u

if [ "${1-}" = "--inside-session" ]; then
    shift
    # Nothing may reach a bus that D-Bus would autolaunch under X: gnome-keyring would then show an
    # unlock prompt and every call would hang.
    unset DISPLAY WAYLAND_DISPLAY
    if [ -z "${DBUS_SESSION_BUS_ADDRESS-}" ]; then
        echo "with_secret_service: dbus-run-session gave no session bus" >&2
        exit 125
    fi
    # An empty password creates no login keyring, so there would be no default collection.
    printf '%s' "lro-test-keyring" |
        gnome-keyring-daemon --daemonize --unlock --components=secrets >"$LRO_KEYRING_TMP/daemon.env" 2>"$LRO_KEYRING_TMP/daemon.log"
    has_owner() {
        dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
            grep -q 'boolean true'
    }
    registered=0
    for _ in $(seq 1 100); do
        if has_owner; then
            registered=1
            break
        fi
        sleep 0.05
    done
    if [ "$registered" != 1 ]; then
        echo "with_secret_service: gnome-keyring-daemon did not register org.freedesktop.secrets" >&2
        cat "$LRO_KEYRING_TMP/daemon.log" >&2
        exit 125
    fi
    keyring_pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
        awk '/uint32/ { print $2 }')
    export LRO_TEST_SECRET_SERVICE=1
    "$@"
    status=$?
    if [ -n "$keyring_pid" ]; then
        kill "$keyring_pid" 2>/dev/null
    fi
    exit "$status"
fi

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
fi
for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "with_secret_service: $tool is not installed (packages dbus, gnome-keyring)" >&2
        exit 125
    fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/lro-keyring.XXXXXX") || exit 125
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/runtime"
chmod 700 "$tmp/runtime"

# The keyring files, the daemon's control socket and anything the bus activates stay in the folder.
env -u DISPLAY -u WAYLAND_DISPLAY \
    HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" \
    XDG_RUNTIME_DIR="$tmp/runtime" LRO_KEYRING_TMP="$tmp" \
    dbus-run-session -- "$0" --inside-session "$@"
