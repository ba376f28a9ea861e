#!/usr/bin/env bash
# Runs the real-site test program against a real ExpressionEngine site: starts the site
# with scripts/real-site.sh, hands its details to the program in QUILLET_REAL_*
# variables, and stops the site (and everything it started) afterwards.
# Usage: tests/real/run.sh EE_MAJOR TEST_PROGRAM [ARGUMENTS...]
set -euo pipefail
ee=$1
program=$2
shift 2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quillet-real-ee$ee-XXXXXX")
site_pid=""

cleanup() {
  if [ -n "$site_pid" ] && kill -0 "$site_pid" 2>/dev/null; then
    kill -TERM "$site_pid" 2>/dev/null || true
    wait "$site_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$source_dir/scripts/real-site.sh" --ee "$ee" --workdir "$work/site" >"$work/real-site.log" 2>&1 &
site_pid=$!
# The site is ready within a few minutes at most (ExpressionEngine 6 installs its
# sample theme in about 40 s).
for _ in $(seq 1 600); do
  grep -q '^real-site: ready' "$work/real-site.log" && break
  if ! kill -0 "$site_pid" 2>/dev/null; then
    echo "the real site did not start:"
    cat "$work/real-site.log"
    exit 1
  fi
  sleep 0.5
done
if ! grep -q '^real-site: ready' "$work/real-site.log"; then
  echo "the real site was not ready in time:"
  cat "$work/real-site.log"
  exit 1
fi

set -a
# shellcheck disable=SC1091
. "$work/site/site.env"
set +a
status=0
dbus-run-session -- "$program" "$@" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- the real site's log ---"
  tail -n 50 "$work/real-site.log"
fi
exit "$status"
