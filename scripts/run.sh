#!/usr/bin/env bash
# Installs what is missing, builds and starts the application.
source "$(dirname "$0")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
build_preset dev core

if [ -x "$ROOT/build/dev/src/lumaro-uploader" ]; then
    exec "$ROOT/build/dev/src/lumaro-uploader" "$@"
fi
echo "The service client and upload engine are built (build/dev/core)."
echo "The application window does not exist yet: there is nothing to start."
