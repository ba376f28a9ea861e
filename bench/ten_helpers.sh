#!/usr/bin/env bash
# What ten mounted sites cost: ten helpers, each mounting a site of its own (ten devsites,
# each a generated site of BENCH_GROUPS x 100 templates of BENCH_BYTES), all mounted at
# once, and one table of each helper's memory and of all ten together:
#   RSS            resident memory, as top shows it (shared library pages counted in
#                  full in each)
#   PSS            the proportional share (smaps_rollup): pages shared by the helpers
#                  (their code, Qt's and libcurl's) divided among them, so the ten add up
#                  to what they take together
#   private        pages of the helper's own (its tree, its texts)
#   idle requests  the module requests the ten sent over BENCH_IDLE seconds of nothing
#                  happening (each looks at its site's changes every 10 seconds)
#
# Environment: BENCH_HELPERS (10), BENCH_GROUPS (10), BENCH_BYTES (2048), BENCH_IDLE (30).
BENCH_TOOLS="fusermount3 curl python3" source "$(dirname "$0")/bench_start.sh"
[ -x "$BIN/quillet-fuse-helper" ] && [ -x "$BIN/quillet-devsite" ] || scripts/build.sh release

N_HELPERS=${BENCH_HELPERS:-10}
N_GROUPS=${BENCH_GROUPS:-10}
N_BYTES=${BENCH_BYTES:-2048}
IDLE_S=${BENCH_IDLE:-30}

WORK=$(mktemp -d /var/tmp/quillet-ten-XXXXXX)
source "$ROOT/bench/volume_common.sh"

SITES=() HELPERS=() BASES=()
cleanup() {
  for pid in "${HELPERS[@]}"; do stop_pid "$pid"; done
  for mount in "$MOUNT_ROOT"/*; do
    mountpoint -q "$mount" 2>/dev/null && fusermount3 -u -z "$mount" || true
  done
  for pid in "${SITES[@]}"; do stop_pid "$pid"; done
  rm -rf "$WORK"
}
trap cleanup EXIT

# kB of a field of a process's smaps_rollup (Rss, Pss, Private_Clean + Private_Dirty).
rollup_kb() {
  awk -v f="$2" '
    f == "Private" && ($1 == "Private_Clean:" || $1 == "Private_Dirty:") { s += $2 }
    $1 == f ":" { s += $2 }
    END { print s + 0 }' "/proc/$1/smaps_rollup"
}
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

for ((i = 1; i <= N_HELPERS; i++)); do
  start_devsite "$N_GROUPS" 100 "$N_BYTES"
  SITES+=("$SITE_PID")
  BASES+=("$BASE")
  printf '%s\n' "$HELPER_PASSWORD" | "$HELPER" -admin_url "$CP_URL" -username "$HELPER_USER" \
    -mountRoot "$MOUNT_ROOT" >>"$WORK/helper.log" 2>&1 &
  HELPERS+=($!)
done
# Every helper names its volume apart from the others of the same host (the port).
for ((tries = 0; tries < 600; tries++)); do
  mounted=$(find "$MOUNT_ROOT" -mindepth 1 -maxdepth 1 -type d -exec mountpoint -q {} \; -print | wc -l)
  [ "$mounted" -ge "$N_HELPERS" ] && break
  pause 0.1
done
[ "$mounted" -ge "$N_HELPERS" ] || { cat "$WORK/helper.log" >&2; echo "only $mounted volumes mounted" >&2; exit 1; }
# Each volume is used once, as a user would: every file listed and read.
for mount in "$MOUNT_ROOT"/*; do
  (cd "$mount" && find . -type f -print0 | xargs -0 cat >/dev/null)
done

for base in "${BASES[@]}"; do curl -sf -X POST "$base/_devsite/log/clear" >/dev/null; done
pause "$IDLE_S"
IDLE=0
for base in "${BASES[@]}"; do
  n=$(curl -sf "$base/_devsite/log" | python3 -c 'import json, sys; print(len(json.load(sys.stdin)))')
  IDLE=$((IDLE + n))
done

echo "$N_HELPERS helpers, each mounting a site of $((N_GROUPS * 100)) templates of $N_BYTES bytes; memory in MB"
printf '%-8s %8s %8s %8s\n' helper RSS PSS private
total_rss=0 total_pss=0 total_private=0
for ((i = 0; i < N_HELPERS; i++)); do
  pid=${HELPERS[$i]}
  rss=$(rollup_kb "$pid" Rss) pss=$(rollup_kb "$pid" Pss) private=$(rollup_kb "$pid" Private)
  total_rss=$((total_rss + rss)) total_pss=$((total_pss + pss)) total_private=$((total_private + private))
  printf '%-8s %8s %8s %8s\n' "$((i + 1))" "$(mb "$rss")" "$(mb "$pss")" "$(mb "$private")"
done
printf '%-8s %8s %8s %8s\n' all "$(mb "$total_rss")" "$(mb "$total_pss")" "$(mb "$total_private")"
echo "module requests of all $N_HELPERS over $IDLE_S idle seconds: $IDLE" \
  "(at most one every 5 seconds each: $((N_HELPERS * IDLE_S / 5)))"
