#!/usr/bin/env bash
# Screenshots of the sign-in page, the upload tab with a running queue, the settings dialog, both
# confirmation dialogs (over the upload tab and over an open event) and the events tab (empty, with a status
# line, with a list, the form new, open and read-only, the photos of an open event, the images panel in its
# states, each sub-tab of an open event at 760×560, also scrolled to its end, and 900×700), dark and light,
# English and Vietnamese, into build/dev/screenshots.
source "$(dirname "$0")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
build_preset dev window_screenshots
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$ROOT/build/dev/tools/window_screenshots" "$ROOT/build/dev/screenshots"
