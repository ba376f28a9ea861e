#!/usr/bin/env bash
# Keeps the layers apart: model/ is plain C++ (no Qt, no FUSE) and includes only
# itself; each program includes only its own folder and the layers below it.
# Headers are found by name (every target exports its folder), so the check maps
# each quoted include to the folder whose file it is, the including folder first.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [model]="model"
  [platform]="platform model"
  [devsite]="devsite model"
  [helper]="helper platform model"
  [app/core]="app/core platform model"
  [app/gui]="app/gui app/core platform model"
  [service]="service platform model"
)
declare -A home=()
for layer in "${!allowed[@]}"; do
  for header in "$layer"/*.h; do
    home[$(basename "$header")]=$layer
  done
done

status=0
for layer in "${!allowed[@]}"; do
  for file in "$layer"/*.cpp "$layer"/*.h; do
    while IFS= read -r name; do
      owner=${home[$name]:-}
      [[ -e $layer/$name ]] && owner=$layer # a folder's own header comes first
      if [[ -n $owner && " ${allowed[$layer]} " != *" $owner "* ]]; then
        echo "$file includes $name from $owner/, which $layer/ may not use" >&2
        status=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done
done
# The model runs in the helper's FUSE threads and in the site manager alike: no Qt, no
# FUSE, no D-Bus there.
if grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(Q[A-Za-z]*|fuse[^>]*|dbus[^>]*)>' \
    model/*.h model/*.cpp >&2; then
  echo "model/ includes Qt, FUSE or D-Bus" >&2
  status=1
fi
if ((status == 0)); then
  echo "layers: ok"
fi
exit "$status"
