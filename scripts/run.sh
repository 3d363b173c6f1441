#!/usr/bin/env bash
# Installs what is missing, builds and starts the application.
source "$(dirname "$0")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
build_preset run

if [ -x "$ROOT/build/run/src/lumaro-uploader" ]; then
    exec "$ROOT/build/run/src/lumaro-uploader" "$@"
fi
echo "The service client and upload engine are built (build/run/core)."
echo "The application window does not exist yet: there is nothing to start."
