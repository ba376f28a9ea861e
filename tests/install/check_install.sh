#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks that the desktop finds
# what it needs there: the programs, their resources and German and French catalogs,
# the desktop entry, the icon and the AppStream metadata, each valid.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
missing=0
for f in bin/quillet bin/quillet-fuse-helper bin/quillet-devsite \
         share/quillet/settings.plist share/quillet/login_template_ee2.html \
         share/quillet/48px-Favicon-Background.png share/quillet/eject-hover.png \
         share/quillet/translations/quillet_de.qm share/quillet/translations/quillet_fr.qm \
         share/quillet/translations/lookwell_de.qm share/quillet/translations/lookwell_fr.qm \
         share/applications/com.fernwick.Quillet.desktop \
         share/metainfo/com.fernwick.Quillet.metainfo.xml \
         share/icons/hicolor/scalable/apps/com.fernwick.Quillet.svg \
         share/icons/hicolor/48x48/apps/com.fernwick.Quillet.png; do
  if [ ! -e "$prefix/$f" ]; then
    echo "missing after install: $f" >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ]
# The programs find their resources as ../share/quillet.
[ -x "$prefix/bin/quillet" ] && [ -d "$prefix/bin/../share/quillet" ]
desktop-file-validate "$prefix/share/applications/com.fernwick.Quillet.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/com.fernwick.Quillet.metainfo.xml"
grep -q '^Icon=com.fernwick.Quillet$' "$prefix/share/applications/com.fernwick.Quillet.desktop"
echo "install layout: ok"
