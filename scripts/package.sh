#!/usr/bin/env bash
# Builds the Debian package of Quillet from the release tree: quillet_<version>_<arch>.deb
# with the site manager, the helper and Lookwell under /usr, their resources in
# /usr/share/quillet, the desktop entries, icons, AppStream metadata and manual pages.
# The local stand-in site and the tests stay out. Beside it, the site owners' download of
# the quillet add-on, quillet-addon-<version>.zip, which the package carries too.
# Usage: scripts/package.sh [OUTPUT_FOLDER]   (default: build/); prints the package's path,
# then the add-on's.
#        scripts/package.sh --addon [OUTPUT_FOLDER]   makes only the add-on's zip, without
# building anything, and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
addon_only=0
if [ "${1:-}" = --addon ]; then
  addon_only=1
  shift
fi
out=$(realpath -m "${1:-build}")
# File times and the changelog's date are the last commit's, so that the same tree
# makes the same package.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}

# The quillet add-on as a site owner uploads it, in the zip $1: laid out as it sits in the
# site's top folder, system/user/addons/quillet/ (and themes/user/quillet/ for assets,
# kept beside it in addon/themes/quillet/), so that it unpacks onto the site as it is. It
# is this tree's add-on byte for byte, in name order, with the last commit's time and no
# owner, so that the same tree makes the same file.
make_addon() {
  [ -f addon/quillet/addon.setup.php ] || { echo "package: no add-on in addon/quillet" >&2; exit 1; }
  mkdir -p "$(dirname "$1")"
  python3 - addon "$1" "$SOURCE_DATE_EPOCH" <<'EOF'
import os, sys, time, zipfile

source, target, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
layout = [("quillet", "system/user/addons/quillet"), ("themes/quillet", "themes/user/quillet")]

def kept(name):
    # Editors' and the system's own files are no part of the add-on.
    return not (name.startswith(".") or name.endswith(("~", ".swp", ".orig", ".rej")))

members = []
for folder, place in layout:
    top = os.path.join(source, folder)
    for here, folders, files in os.walk(top):
        folders[:] = [name for name in folders if kept(name)]
        members += [(place + "/" + os.path.relpath(os.path.join(here, name), top),
                     os.path.join(here, name)) for name in files if kept(name)]
# A zip's times begin in 1980.
stamp = time.gmtime(max(epoch, 315532800))[:6]
with zipfile.ZipFile(target, "w") as archive:
    for name, path in sorted(members):
        member = zipfile.ZipInfo(name, stamp)
        member.create_system = 3  # Unix, so that unzip keeps the mode
        member.external_attr = 0o100644 << 16
        member.compress_type = zipfile.ZIP_DEFLATED
        with open(path, "rb") as file:
            archive.writestr(member, file.read())
EOF
}

if [ "$addon_only" -eq 1 ]; then
  version=$(sed -n 's/^project(Quillet VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
  [ -n "$version" ] || { echo "package: no version in project() of CMakeLists.txt" >&2; exit 1; }
  make_addon "$out/quillet-addon-$version.zip"
  echo "$out/quillet-addon-$version.zip"
  exit 0
fi

scripts/build.sh release quillet quillet-fuse-helper lookwell >&2

# The version is project()'s in the top CMakeLists.txt, as the programs print it.
version=$(sed -n 's/.*kQuilletVersion\[\] = "\(.*\)";/\1/p' build/generated/QuilletVersion.h)
[ -n "$version" ] || { echo "package: no version in build/generated/QuilletVersion.h" >&2; exit 1; }
arch=$(dpkg --print-architecture)
maintainer="Fernwick <quillet@fernwick.example>"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
DESTDIR=$root cmake --install build --prefix /usr --component quillet --strip >/dev/null
# As dh_strip leaves them: without the compiler's notes either.
strip --remove-section=.comment --remove-section=.note "$root"/usr/bin/*

# The add-on's download, where the help page that the site manager's "How to Install"
# opens points (../addon/ beside it).
addon=quillet-addon-$version.zip
make_addon "$root/usr/share/quillet/addon/$addon"

# Manual pages, from the programs' own --help and --version.
mkdir -p "$root/usr/share/man/man1"
for entry in "quillet:keep the ExpressionEngine sites whose templates you edit as files" \
             "quillet-fuse-helper:mount an ExpressionEngine site's templates as a folder" \
             "lookwell:show and change the settings of templates on a Quillet volume"; do
  program=${entry%%:*}
  # help2man takes whatever the program says; it must say its help, and end well.
  "$root/usr/bin/$program" --help >/dev/null
  help2man --no-info --name "${entry#*:}" --version-string "$version" \
    "$root/usr/bin/$program" | sed "s|$root/usr/bin/||g" \
    | gzip -9n >"$root/usr/share/man/man1/$program.1.gz"
done

doc=$root/usr/share/doc/quillet
mkdir -p "$doc"
cat >"$doc/copyright" <<'EOF'
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Quillet
Upstream-Contact: Fernwick <quillet@fernwick.example>

Files: *
Copyright: 2026 Fernwick
License: proprietary
 All rights reserved. Quillet may be used and redistributed only with the
 permission of Fernwick.
Comment: The programs are built with nlohmann/json (header-only), whose terms
 follow.

Files: nlohmann/json
Copyright: 2013-2022 Niels Lohmann <https://nlohmann.me>
License: Expat
 Permission is hereby granted, free of charge, to any person obtaining a copy
 of this software and associated documentation files (the "Software"), to deal
 in the Software without restriction, including without limitation the rights
 to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
 copies of the Software, and to permit persons to whom the Software is
 furnished to do so, subject to the following conditions:
 .
 The above copyright notice and this permission notice shall be included in
 all copies or substantial portions of the Software.
 .
 THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
 IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
 FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
 AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
 LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
 OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
 SOFTWARE.
EOF
# A native package (no Debian revision): its changelog is changelog.gz.
cat <<EOF | gzip -9n >"$doc/changelog.gz"
quillet ($version) unstable; urgency=medium

  * Quillet $version.

 -- $maintainer  $(date -R -u -d "@$SOURCE_DATE_EPOCH")
EOF

# Everything root's and readable by all; only the programs executable.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root"/usr/bin/*

# The shared libraries the programs need, with the versions they need, from dpkg-shlibdeps
# (which wants a debian/control to read).
mkdir -p "$work/debian"
printf 'Source: quillet\n\nPackage: quillet\nArchitecture: any\n' >"$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O root/usr/bin/* 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { echo "package: dpkg-shlibdeps found no libraries" >&2; exit 1; }

mkdir -p "$root/DEBIAN"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/md5sums"
cat >"$root/DEBIAN/control" <<EOF
Package: quillet
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $shlibs, fuse3, xdg-utils
Recommends: gnome-keyring | keepassxc | kwalletmanager, qt6-wayland, qt6-translations-l10n
Section: web
Priority: optional
Description: edit the templates of ExpressionEngine sites as ordinary files
 Quillet shows the template groups, templates, snippets and global variables
 of an ExpressionEngine site as a folder: open, save, create, rename and delete
 them with any editor or tool, and every change goes straight to the site.
 .
 The site manager (quillet) keeps your sites with their passwords in your
 keyring and connects each through quillet-fuse-helper, which mounts the site
 with FUSE. Lookwell shows and changes the settings of templates, groups,
 snippets and global variables from the file manager's menu.
 .
 The site needs the quillet add-on for ExpressionEngine 7 or 6.
EOF

mkdir -p "$out"
deb=$out/quillet_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
cp "$root/usr/share/quillet/addon/$addon" "$out/$addon"
echo "$deb"
echo "$out/$addon"
