#!/usr/bin/env bash
# Installs what is missing, builds and starts the application.
source "$(dirname "$0")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
build_preset run lumaro-uploader
exec "$ROOT/build/run/src/lumaro-uploader" "$@"
