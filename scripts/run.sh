#!/usr/bin/env bash
# Installs what is missing, builds and starts the application.
#   scripts/run.sh [ARGS...]   the application, on the user's own data folder
#   scripts/run.sh --demo      the application signed in to a local demo service (scripts/dev/demo.sh)
source "$(dirname "$0")/common.sh"

if [ "${1-}" = "--demo" ]; then
    exec "$ROOT/scripts/dev/demo.sh"
fi
ensure_packages "${BUILD_PACKAGES[@]}"
build_preset run lumaro-uploader
exec "$ROOT/build/run/src/lumaro-uploader" "$@"
