#!/usr/bin/env bash
# The main job: starts the bundled demo site on 127.0.0.1 and connects to it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release

workdir=$(mktemp -d)
devsite_pid=""
cleanup() {
  [ -n "$devsite_pid" ] && kill "$devsite_pid" 2>/dev/null && wait "$devsite_pid" 2>/dev/null
  rm -rf "$workdir"
}
trap cleanup EXIT INT TERM

# A fresh password for each run; the demo site knows only this one.
user=demo
password=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
build/bin/quillet-devsite --port 0 --username "$user" --password "$password" >"$workdir/devsite.out" 2>"$workdir/devsite.log" &
devsite_pid=$!
for _ in $(seq 1 100); do
  [ -s "$workdir/devsite.out" ] && break
  sleep 0.05
done
cp_url=$(head -n 1 "$workdir/devsite.out")
[ -n "$cp_url" ] || { echo "the demo site did not start:"; cat "$workdir/devsite.log"; exit 1; }
echo "Demo site: $cp_url (user \"$user\")"

printf '%s\n' "$password" | build/bin/quillet-sitecheck -admin_url "$cp_url" -username "$user"
