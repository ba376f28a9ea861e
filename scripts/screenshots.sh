#!/usr/bin/env bash
# Renders the site manager's windows offscreen into doc/screenshots/ for the README:
# the main window (sites idle, connecting, connected, a problem in a site's pane), the
# edit pane, a new site whose control panel was found, alerts, Keep Mine's question, the
# preferences, the status icon's menu, and desktop notifications (as the notification
# server got them, drawn as bubbles). Builds the release tree first (or uses the tree
# named by QUILLET_BUILD_DIR, built already); starts the demo site for the favicon, the
# label and the control panel to find, on 127.0.0.1, and stops it again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QUILLET_BUILD_DIR:-build}
if [ -z "${QUILLET_BUILD_DIR:-}" ]; then
  scripts/build.sh release >/dev/null
fi
out=${QUILLET_SCREENSHOTS_DIR:-doc/screenshots}
mkdir -p "$out"
workdir=$(mktemp -d)
devsite_pid=""
cleanup() {
  [ -n "$devsite_pid" ] && kill "$devsite_pid" 2>/dev/null && wait "$devsite_pid" 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT
"$build/bin/quillet-devsite" --port 0 --username demo --password demo-password >"$workdir/url" 2>"$workdir/devsite.log" &
devsite_pid=$!
for _ in $(seq 1 100); do
  [ -s "$workdir/url" ] && break
  sleep 0.05
done
url=$(head -n 1 "$workdir/url")
[ -n "$url" ] || { cat "$workdir/devsite.log"; exit 1; }
# A session bus of its own, so nothing of the user's desktop shows up.
QT_QPA_PLATFORM=offscreen dbus-run-session -- "$build/bin/quillet-screenshots" "$out" "$url"
