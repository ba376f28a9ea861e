#!/usr/bin/env bash
# Renders the README's pictures of Lookwell's panels into doc/screenshots/: the demo
# site is mounted by the real helper in a temporary folder and the real panels are
# drawn offscreen on its items. Usage: scripts/screenshots-lookwell.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ "$build" = build ]; then
  scripts/build.sh release
fi
ninja -C "$build" -j2 lookwell_screenshots >/dev/null
mkdir -p doc/screenshots
QUILLET_RESOURCES="$PWD/$build/share/quillet" QT_QPA_PLATFORM=offscreen \
  dbus-run-session -- "$build/bin/lookwell_screenshots" doc/screenshots
