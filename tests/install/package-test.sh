#!/usr/bin/env bash
# The Debian package, end to end: builds it (scripts/package.sh), holds it to lintian
# (no errors) and to its contents (the programs stripped, no local site, no drawings),
# installs it with apt-get, checks that the installed programs answer without a display
# and find their resources in /usr/share/quillet, validates the installed desktop entries
# and AppStream metadata, then purges it and checks that nothing of it is left.
# Needs root (or sudo) for apt-get; a quillet package installed by someone else is left
# alone and the test is skipped.
set -euo pipefail
cd "$(dirname "$0")/../.."
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

if dpkg-query -W -f='${Status}' quillet 2>/dev/null | grep -q "installed"; then
  echo "package test: skipped, a quillet package is already installed here"
  exit 0
fi

work=$(mktemp -d)
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -qq quillet >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "package test: $*" >&2
  exit 1
}

deb=$(scripts/package.sh "$work")
version=$(dpkg-deb -f "$deb" Version)
echo "package test: built $deb"

# lintian: errors fail the test, warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian found errors"

# Its contents: only what the programs need at run time.
dpkg-deb -x "$deb" "$work/contents"
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|' >"$work/files"
for unwanted in quillet-devsite /artwork/ /devsite/ _tests; do
  if grep -F -- "$unwanted" "$work/files"; then
    fail "the package holds $unwanted"
  fi
done
for program in quillet quillet-fuse-helper lookwell; do
  [ -x "$work/contents/usr/bin/$program" ] || fail "no /usr/bin/$program in the package"
  if readelf -S "$work/contents/usr/bin/$program" | grep -Eq '\.symtab|\.debug_'; then
    fail "/usr/bin/$program is not stripped"
  fi
done

DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "$deb" \
  >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get install failed"; }
installed=1

# --version and --help with no display, no Qt platform and no session bus.
bare=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS)
for program in quillet quillet-fuse-helper lookwell; do
  answer=$("${bare[@]}" "/usr/bin/$program" --version)
  [ "$answer" = "$program $version" ] || fail "/usr/bin/$program --version said \"$answer\""
  "${bare[@]}" "/usr/bin/$program" --help | grep -q -- --version ||
    fail "/usr/bin/$program --help does not list --version"
done
# The installed Lookwell reads its file-manager entries and icon from /usr/share/quillet.
home=$work/home
mkdir -p "$home"
HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config "${bare[@]}" \
  /usr/bin/lookwell --install-file-manager-entries ||
  fail "the installed lookwell could not install its file-manager entries"
grep -q '^Exec=/usr/bin/lookwell -- %F$' "$home/data/applications/lookwell.desktop" ||
  fail "the user's Lookwell entry does not start /usr/bin/lookwell"
[ -s "$home/data/icons/hicolor/128x128/apps/com.fernwick.Lookwell.png" ] ||
  fail "the installed lookwell did not find its icon"

desktop-file-validate /usr/share/applications/com.fernwick.Quillet.desktop \
  /usr/share/applications/lookwell.desktop
appstreamcli validate --no-net /usr/share/metainfo/com.fernwick.Quillet.metainfo.xml
for f in /usr/share/quillet/settings.plist /usr/share/quillet/login_template_ee2.html \
         /usr/share/quillet/lookwell/images/lookwell.png \
         /usr/share/icons/hicolor/scalable/apps/com.fernwick.Quillet.svg \
         /usr/share/icons/hicolor/128x128/apps/com.fernwick.Lookwell.png \
         /usr/share/man/man1/quillet.1.gz /usr/share/doc/quillet/copyright; do
  [ -e "$f" ] || fail "$f is missing after the install"
done

DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -qq quillet >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get purge failed"; }
installed=0
left=0
while IFS= read -r path; do
  # The folders it shares with other packages (/usr/bin, the icon theme's) stay.
  if [ -n "$path" ] && [ ! -d "$path" ] && [ -e "$path" ]; then
    echo "left after the purge: $path" >&2
    left=1
  fi
done <"$work/files"
for folder in /usr/share/quillet /usr/share/doc/quillet; do
  [ ! -e "$folder" ] || { echo "left after the purge: $folder" >&2; left=1; }
done
[ "$left" -eq 0 ] || fail "files of the package are left"
echo "package test: ok ($deb)"
