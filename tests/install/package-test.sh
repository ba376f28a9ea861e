#!/usr/bin/env bash
# The Debian package, end to end: builds it (scripts/package.sh), holds it to lintian
# (no errors) and to its contents (the programs stripped, no local site, no drawings, the
# quillet add-on's download as ExpressionEngine takes an add-on, holding this tree's add-on
# byte for byte), installs it with apt-get, checks that the installed programs answer
# without a display and find their resources in /usr/share/quillet, validates the
# installed desktop entries and AppStream metadata, then purges it and checks that nothing
# of it is left.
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

# One time for every zip made here (scripts/package.sh takes the last commit's otherwise,
# which a commit in between would move).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
made=$(scripts/package.sh "$work")
deb=$(grep '\.deb$' <<<"$made") || fail "scripts/package.sh made no package: $made"
download=$(grep '\.zip$' <<<"$made") || fail "scripts/package.sh made no add-on: $made"
version=$(dpkg-deb -f "$deb" Version)
echo "package test: built $deb and $download"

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

# The add-on as site owners download it: in the package where the help page points, the
# same file as the one beside the package, and laid out as ExpressionEngine has an add-on
# on a site (system/user/addons/quillet/, assets in themes/user/quillet/), so that it
# unpacks onto the site's top folder. It holds exactly this tree's add-on, every PHP file
# of it byte for byte and valid.
addon=/usr/share/quillet/addon/quillet-addon-$version.zip
grep -qxF "$addon" "$work/files" || fail "no $addon in the package"
cmp -s "$work/contents$addon" "$download" || fail "$download is not the package's $addon"
# The real-site tests install the zip that scripts/package.sh --addon makes (see
# scripts/real-site.sh, and AddonInstallTest, which holds the site's add-on to it): the
# very file the package carries, so that what they test is what site owners get.
tested=$(scripts/package.sh --addon "$work/real-site-addon")
cmp -s "$tested" "$download" ||
  fail "the zip the real-site tests install ($tested) is not the package's $addon"
python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' \
  "$download" >"$work/addon-members"
if grep -vE '^(system/user/addons/quillet|themes/user/quillet)/[^/]' "$work/addon-members"; then
  fail "the add-on's download holds the above outside system/user/addons/quillet/ and themes/user/quillet/"
fi
mkdir "$work/site"
python3 -m zipfile -e "$download" "$work/site"
installed_addon=$work/site/system/user/addons/quillet
for f in addon.setup.php upd.quillet.php mcp.quillet.php mod.quillet.php language/english/quillet_lang.php; do
  [ -f "$installed_addon/$f" ] || fail "the add-on's download has no system/user/addons/quillet/$f"
done
# The same files as addon/quillet (editors' leftovers aside), each PHP file of them byte
# for byte and valid PHP.
diff <(cd addon/quillet && find . -type f ! -name '.*' ! -name '*~' ! -name '*.swp' \
         ! -name '*.orig' ! -name '*.rej' | sort) \
     <(cd "$installed_addon" && find . -type f | sort) ||
  fail "the add-on's download and addon/quillet hold other files (above)"
if [ -d addon/themes/quillet ]; then
  diff -r addon/themes/quillet "$work/site/themes/user/quillet" ||
    fail "the add-on's assets in the download are not addon/themes/quillet"
fi
command -v php >/dev/null || fail "php is missing (php-cli) to check the add-on's PHP files"
checked=0
while IFS= read -r -d '' php_file; do
  relative=${php_file#"$installed_addon"/}
  cmp -s "$php_file" "addon/quillet/$relative" || fail "$relative in the download is not addon/quillet's"
  php -l "$php_file" >"$work/php-lint.log" 2>&1 || { cat "$work/php-lint.log" >&2; fail "$relative does not pass php -l"; }
  checked=$((checked + 1))
done < <(find "$installed_addon" -name '*.php' -print0)
[ "$checked" -gt 0 ] || fail "the add-on's download holds no PHP file"
echo "package test: the add-on's download holds addon/quillet ($checked PHP files, each valid)"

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
# The help page that the add-on-not-installed alert opens points at the add-on's folder.
grep -q 'href="../addon/"' /usr/share/quillet/help/install-addon.html ||
  fail "install-addon.html does not point at the add-on's download"
[ -f "/usr/share/quillet/help/../addon/quillet-addon-$version.zip" ] ||
  fail "the folder install-addon.html points at has no quillet-addon-$version.zip"
for f in /usr/share/quillet/settings.plist /usr/share/quillet/login_template_ee2.html \
         /usr/share/quillet/lookwell/images/lookwell.png \
         /usr/share/quillet/lookwell/entries/file-manager-action.desktop \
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

# The user's entries outlive the package, which never touches a home folder, but none of
# them opens nothing now: GLib no longer loads the desktop entry, the script of the
# Scripts menus removes itself when it is chosen, and the entries of the other file
# managers that can look for their program look for the lookwell that is gone.
if gio launch "$home/data/applications/lookwell.desktop" /etc/hostname >/dev/null 2>&1; then
  fail "the user's Lookwell entry still launches after the purge"
fi
script="$home/data/nautilus/scripts/Quillet Info"
"$script" /etc/hostname || fail "the Scripts menus' entry failed after the purge"
[ ! -e "$script" ] || fail "the Scripts menus' entry stays after the purge"
for entry in kio/servicemenus/lookwell.desktop file-manager/actions/lookwell.desktop; do
  grep -qx 'TryExec=/usr/bin/lookwell' "$home/data/$entry" ||
    fail "$entry does not look for /usr/bin/lookwell"
done
grep -qx 'Dependencies=/usr/bin/lookwell;' "$home/data/nemo/actions/lookwell.nemo_action" ||
  fail "the Nemo action does not depend on /usr/bin/lookwell"
echo "package test: ok ($deb)"
