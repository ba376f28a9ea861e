#!/usr/bin/env bash
# The main job: starts the bundled demo site on 127.0.0.1. With a display it opens
# the site manager with the demo site added (press Connect; the password goes to the
# site manager on its standard input, and from there only into your keyring); the
# site stops when the site manager quits. Without a display it mounts the site as a
# volume whose folders and files are the site's template groups and templates; Ctrl-C
# unmounts it (the helper logs out and exits) and stops the site.
#
# QUILLET_MOUNT_ROOT=/some/folder mounts there instead of /Volumes or ~/Volumes.
# QUILLET_HEADLESS=1 mounts without the site manager even when a display is present.
# --real [--ee 7|6] does the same with a real ExpressionEngine site and the quillet
# add-on (scripts/real-site.sh) instead of the demo site, as its administrator.
set -euo pipefail
cd "$(dirname "$0")/.."
real=""
ee=7
while [ $# -gt 0 ]; do
  case "$1" in
    --real) real=1; shift ;;
    --ee) [ $# -ge 2 ] || { echo "usage: scripts/demo.sh [--real [--ee 7|6]]" >&2; exit 2; }; ee=$2; shift 2 ;;
    *) echo "usage: scripts/demo.sh [--real [--ee 7|6]]" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh
scripts/build.sh release

workdir=$(mktemp -d)
devsite_pid=""
helper_pid=""
mount_path=""

stop_helper() {
  # SIGTERM makes the helper unmount, log out and exit; wait for all of it.
  if [ -n "$helper_pid" ] && kill -0 "$helper_pid" 2>/dev/null; then
    echo
    echo "Unmounting..."
    kill -TERM "$helper_pid" 2>/dev/null || true
    for _ in $(seq 1 150); do
      kill -0 "$helper_pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$helper_pid" 2>/dev/null; then
      echo "The helper is still serving open files on the volume; close them to finish."
    fi
    wait "$helper_pid" 2>/dev/null || true
    report_unmount
  fi
  helper_pid=""
}
report_unmount() {
  if [ -n "$mount_path" ] && ! [ -e "$mount_path" ]; then
    echo "Unmounted; the helper logged out and $mount_path is gone."
  fi
}
cleanup() {
  stop_helper
  if [ -n "$devsite_pid" ]; then
    kill "$devsite_pid" 2>/dev/null && wait "$devsite_pid" 2>/dev/null || true
  fi
  rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A fresh password for each run; the demo site knows only this one. Background jobs of
# a script ignore Ctrl-C, so the site stays up until the helper has logged out.
if [ -n "$real" ]; then
  scripts/real-site.sh --ee "$ee" --workdir "$workdir/real" >"$workdir/devsite.log" 2>&1 &
  devsite_pid=$!
  echo "Starting a real ExpressionEngine $ee site (scripts/real-site.sh)..."
  until grep -q '^real-site: ready' "$workdir/devsite.log" 2>/dev/null; do
    kill -0 "$devsite_pid" 2>/dev/null || { echo "the real site did not start:"; cat "$workdir/devsite.log"; exit 1; }
    sleep 0.5
  done
  # shellcheck disable=SC1091
  . "$workdir/real/site.env"
  cp_url=$QUILLET_REAL_CP_URL
  user=$QUILLET_REAL_ADMIN_USER
  password=$QUILLET_REAL_ADMIN_PASSWORD
  echo "Real site: $cp_url (user \"$user\", password \"$password\"; the editor is \"$QUILLET_REAL_EDITOR_USER\", password \"$QUILLET_REAL_EDITOR_PASSWORD\")"
else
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
fi

if [ -z "${QUILLET_HEADLESS:-}" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  echo "Opening the site manager with the demo site added; press Connect to mount it."
  echo "Quit the site manager (Ctrl+Q) to stop the demo site."
  # The password goes to the site manager's standard input, never onto a command line.
  printf '%s\n' "$password" | build/bin/quillet --add-site "$cp_url" --username "$user" --password-stdin \
    2>"$workdir/quillet.log" || { echo "The site manager ended with an error:"; tail -n 20 "$workdir/quillet.log"; }
  # A site manager that was already running took the site: the demo site stays up
  # until it quits.
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:com.fernwick.Quillet 2>/dev/null | grep -q true; then
    echo "The running site manager has the demo site; it stays up until that one quits."
    while dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:com.fernwick.Quillet 2>/dev/null | grep -q true; do
      sleep 2
    done
  fi
  exit 0
fi

# The password goes to the helper's standard input, never onto its command line.
mount_root_args=()
[ -n "${QUILLET_MOUNT_ROOT:-}" ] && mount_root_args=(-mountRoot "$QUILLET_MOUNT_ROOT")
printf '%s\n' "$password" | build/bin/quillet-fuse-helper -admin_url "$cp_url" -username "$user" \
  "${mount_root_args[@]}" 2>"$workdir/helper.log" &
helper_pid=$!

for _ in $(seq 1 300); do
  mount_path=$(sed -n 's/^quillet-fuse-helper: Mounted //p' "$workdir/helper.log" | head -n 1)
  [ -n "$mount_path" ] && break
  if ! kill -0 "$helper_pid" 2>/dev/null; then
    echo "The helper could not mount the site:"
    cat "$workdir/helper.log"
    helper_pid=""
    exit 1
  fi
  sleep 0.1
done
[ -n "$mount_path" ] || { echo "The volume did not appear:"; cat "$workdir/helper.log"; exit 1; }

echo "Mounted at: $mount_path"
echo "Edit the templates there with any editor, e.g.  ls \"$mount_path/site\""
echo "Press Ctrl-C to unmount and stop."
# Returns when the volume is unmounted from elsewhere (fusermount3 -u) or on Ctrl-C.
wait "$helper_pid" || true
helper_pid=""
report_unmount
