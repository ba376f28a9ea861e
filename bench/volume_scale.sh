#!/usr/bin/env bash
# The mounted volume as a site grows: generated sites of 5,000 and 50,000 templates of
# 2 KB (50 and 500 groups of 100), each mounted by the helper in caching mode, and one
# table with a column group per size:
#   template text         the bytes of every file, as the volume shows them
#   helper peak RSS       the most memory the helper held, by the end of its start-up
#                         (VmHWM right after the volume answered), and as a multiple of
#                         the text; the target is 2.5 x text + 30 MB
#   helper steady RSS     its memory once mounted, after listing, stat and reading every
#                         file; the target is 1.3 x text + 20 MB
#   helper at rest        the same helper with a site of one template: what it holds
#                         whatever the site (shared libraries most of it)
#   start to mounted      launching the helper until the volume answers, beside the
#                         devsite's own time to make the "list_all" answer (the log's
#                         answer_ms) and what is left: the helper's share (logging in,
#                         receiving, reading the tree, mounting)
#   ls -lR, stat, read    cold (right after a mount) and warm (median of BENCH_RUNS) on
#                         the volume, against the same files in a local folder
#   open+close            every file opened and closed unread (bench/tools/open_files):
#                         the volume answers each open, so this is a warm read's floor;
#                         "read warm, floor" is the local folder's reads plus the
#                         volume's opens beyond the local ones, and the warm read with
#                         the same program is set against it
#   module requests       sent while listing, stating and reading after the mount
#                         (target 0)
# The local folder's "cold" is its page cache as the copy left it.
#
# Environment: BENCH_SIZES (groups of 100 templates, default "50 500"), BENCH_BYTES
# (2048), BENCH_RUNS (5). bench/volume_vs_sshfs.sh sets the volume against sshfs.
BENCH_TOOLS="fusermount3 curl python3" source "$(dirname "$0")/bench_start.sh"
if [ ! -x "$BIN/quillet-fuse-helper" ] || [ ! -x "$BIN/quillet-devsite" ] ||
  [ ! -x "$BIN/open_files" ]; then
  scripts/build.sh release
fi

SIZES=(${BENCH_SIZES:-50 500})
N_TEMPLATES=100
N_BYTES=${BENCH_BYTES:-2048}
RUNS=${BENCH_RUNS:-5}

WORK=$(mktemp -d /var/tmp/quillet-scale-XXXXXX)
source "$ROOT/bench/volume_common.sh"
cleanup() {
  stop_pid "$HELPER_PID"
  mountpoint -q "$VOLUME" 2>/dev/null && fusermount3 -u -z "$VOLUME" || true
  stop_pid "$SITE_PID"
  rm -rf "$WORK"
}
trap cleanup EXIT

declare -A R
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
times_text() { awk -v m="$1" -v t="$2" 'BEGIN { printf "%.2fx", m / t }'; }

# The helper with next to no site: the part of its memory that does not grow with one.
start_devsite 1 1 "$N_BYTES"
mount_helper
AT_REST=$(helper_rss_mb now)
unmount_helper
stop_devsite

for groups in "${SIZES[@]}"; do
  size=$((groups * N_TEMPLATES))
  local_folder=$WORK/local-$size
  start_devsite "$groups" "$N_TEMPLATES" "$N_BYTES"

  # The first mount copies the files out into the local folder.
  mount_helper
  copy_out "$local_folder"
  unmount_helper
  R[$size,text]=$(mb "$TEXT_BYTES")
  R[$size,files]=$FILE_COUNT

  # Mount 1: start-up and listing.
  site_log_clear
  mount_helper
  R[$size,start]=$ELAPSED
  R[$size,answer]=$(site_answer_ms list_all)
  R[$size,peak]=$(helper_rss_mb peak)
  site_log_clear
  R[$size,ls_cold]=$(ms list_tree "$VOLUME")
  R[$size,ls_warm]=$(warm list_tree "$VOLUME")
  requests=$(site_log_count)
  unmount_helper

  # Mount 2: stat and reading; the memory held afterwards.
  mount_helper
  site_log_clear
  R[$size,stat_cold]=$(ms stat_all "$VOLUME")
  R[$size,stat_warm]=$(warm stat_all "$VOLUME")
  R[$size,read_cold]=$(ms read_all "$VOLUME")
  R[$size,read_warm]=$(warm read_all "$VOLUME")
  R[$size,open_floor]=$(warm open_all "$VOLUME")
  R[$size,open_read]=$(warm open_read_all "$VOLUME")
  R[$size,requests]=$((requests + $(site_log_count)))
  R[$size,steady]=$(helper_rss_mb now)
  if ! cmp -s <(read_all "$VOLUME") <(read_all "$local_folder"); then
    echo "the volume and the local copy differ" >&2
    exit 1
  fi
  unmount_helper
  stop_devsite

  R[$size,local_ls_cold]=$(ms list_tree "$local_folder")
  R[$size,local_ls_warm]=$(warm list_tree "$local_folder")
  R[$size,local_stat_cold]=$(ms stat_all "$local_folder")
  R[$size,local_stat_warm]=$(warm stat_all "$local_folder")
  R[$size,local_read_cold]=$(ms read_all "$local_folder")
  R[$size,local_read_warm]=$(warm read_all "$local_folder")
  R[$size,local_open_floor]=$(warm open_all "$local_folder")
  R[$size,local_open_read]=$(warm open_read_all "$local_folder")
  rm -rf "$local_folder"
done

# --- the table ------------------------------------------------------------------------------

echo "The Quillet volume by size: groups of $N_TEMPLATES templates of $N_BYTES bytes; times in ms" \
  "(warm: median of $RUNS), memory in MiB"
header=$(printf '%-26s' figure)
rule=$(printf '%-26s' "")
for groups in "${SIZES[@]}"; do
  size=$((groups * N_TEMPLATES))
  header+=$(printf ' | %31s' "$size templates (${R[$size,files]} files)")
  rule+=$(printf ' | %9s %9s %11s' volume local ratio)
done
echo "$header"
echo "$rule"
row() { # label, then per size: volume value, local value, ratio text
  local label=$1
  shift
  local line
  line=$(printf '%-26s' "$label")
  while [ $# -gt 0 ]; do
    line+=$(printf ' | %9s %9s %11s' "$1" "$2" "$3")
    shift 3
  done
  echo "$line"
}
memory_row() { # label, key, a, b: target a x text + b
  local label=$1 key=$2 a=$3 b=$4 args=() size
  for groups in "${SIZES[@]}"; do
    size=$((groups * N_TEMPLATES))
    local target
    target=$(awk -v t="${R[$size,text]}" -v a="$a" -v b="$b" 'BEGIN { printf "%.1f", a * t + b }')
    args+=("${R[$size,$key]}" "<=$target" "$(times_text "${R[$size,$key]}" "${R[$size,text]}")")
  done
  row "$label" "${args[@]}"
}
time_row() { # label, key
  local label=$1 key=$2 args=() size
  for groups in "${SIZES[@]}"; do
    size=$((groups * N_TEMPLATES))
    args+=("${R[$size,$key]}" "${R[$size,local_$key]}" "$(ratio "${R[$size,$key]}" "${R[$size,local_$key]}")")
  done
  row "$label" "${args[@]}"
}
args=()
for groups in "${SIZES[@]}"; do
  size=$((groups * N_TEMPLATES))
  args+=("${R[$size,text]}" "" "")
done
row "template text" "${args[@]}"
memory_row "helper peak RSS (target)" peak 2.5 30
memory_row "helper steady RSS (target)" steady 1.3 20
args=()
for groups in "${SIZES[@]}"; do args+=("$AT_REST" "" ""); done
row "helper at rest" "${args[@]}"
args=()
for groups in "${SIZES[@]}"; do
  size=$((groups * N_TEMPLATES))
  args+=("${R[$size,start]}" "" "")
done
row "start to mounted" "${args[@]}"
args=()
for groups in "${SIZES[@]}"; do
  size=$((groups * N_TEMPLATES))
  args+=("${R[$size,answer]}" "" "$(ratio "${R[$size,answer]}" "${R[$size,start]}")")
done
row "  devsite making list_all" "${args[@]}"
args=()
for groups in "${SIZES[@]}"; do
  size=$((groups * N_TEMPLATES))
  share=$(awk -v s="${R[$size,start]}" -v a="${R[$size,answer]}" 'BEGIN { printf "%.1f", s - a }')
  args+=("$share" "" "$(ratio "$share" "${R[$size,start]}")")
done
row "  the helper's share" "${args[@]}"
time_row "ls -lR cold" ls_cold
time_row "ls -lR warm" ls_warm
time_row "stat every file cold" stat_cold
time_row "stat every file warm" stat_warm
time_row "read every file cold" read_cold
time_row "read every file warm" read_warm
time_row "open+close every file" open_floor
time_row "read warm by open_files" open_read
args=()
for groups in "${SIZES[@]}"; do
  size=$((groups * N_TEMPLATES))
  floor=$(awk -v l="${R[$size,local_open_read]}" -v o="${R[$size,open_floor]}" \
    -v lo="${R[$size,local_open_floor]}" 'BEGIN { printf "%.1f", l + (o - lo) }')
  args+=("${R[$size,open_read]}" "$floor" "$(ratio "${R[$size,open_read]}" "$floor")")
done
row "read warm, floor" "${args[@]}"
args=()
for groups in "${SIZES[@]}"; do
  size=$((groups * N_TEMPLATES))
  args+=("${R[$size,requests]}" "" "")
done
row "module requests (target 0)" "${args[@]}"
