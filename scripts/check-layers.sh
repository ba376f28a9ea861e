#!/usr/bin/env bash
# Keeps the layers apart. Every quoted include names its header by its path from the top
# of the tree ("model/site/EESite.h"), except a header beside the including file and
# the generated QuilletVersion.h. A layer includes only itself and the layers it stands
# on: model's four layers in order (base, http, module, site), model under everything,
# and each program only its own folder and the layers below it. model/ is plain C++:
# no Qt, no FUSE, no D-Bus.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [model/base]="model/base"
  [model/http]="model/http model/base"
  [model/module]="model/module model/http model/base"
  [model/site]="model/site model/module model/http model/base"
  [platform]="platform model"
  [devsite]="devsite model"
  [helper]="helper platform model"
  [app/core]="app/core platform model"
  [app/gui]="app/gui app/core platform model"
  [service]="service platform model"
)

# Whether `path` lies in one of the folders listed in `folders`.
within() {
  local path=$1 folder
  for folder in $2; do
    [[ $path == "$folder"/* ]] && return 0
  done
  return 1
}

status=0
for layer in "${!allowed[@]}"; do
  for file in "$layer"/*.cpp "$layer"/*.h; do
    [[ -e $file ]] || continue
    while IFS= read -r name; do
      if [[ $name != */* ]]; then
        if [[ ! -e $layer/$name && $name != QuilletVersion.h ]]; then
          echo "$file includes \"$name\" without its path" >&2
          status=1
        fi
      elif ! within "$name" "${allowed[$layer]}"; then
        echo "$file includes $name, which $layer/ may not use" >&2
        status=1
      elif [[ ! -e $name ]]; then
        echo "$file includes $name, which is not there" >&2
        status=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done
done
# The model runs in the helper's FUSE threads and in the site manager alike.
if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(Q[A-Za-z]*|fuse[^>]*|dbus[^>]*)>' \
    --include='*.h' --include='*.cpp' model >&2; then
  echo "model/ includes Qt, FUSE or D-Bus" >&2
  status=1
fi
if ((status == 0)); then
  echo "layers: ok"
fi
exit "$status"
