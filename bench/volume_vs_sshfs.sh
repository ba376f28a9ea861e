#!/usr/bin/env bash
# The mounted volume against what a web developer would otherwise use: the same files
# served by sshfs from an ssh server on this machine, and a plain local folder (the
# limit). One command, one table:
#
#   bench/volume_vs_sshfs.sh            # 50 groups x 100 templates of 2 KB
#
# The devsite is generated at that size; the helper mounts it in caching mode (the
# default). Its files are copied once into a local folder, which sshfs serves through
# a throw-away sshd (a key made for the run, a free port, 127.0.0.1 only). Each target
# then gets the same workload, timed by the shell around ordinary commands:
#   start to mounted    launching the helper (or sshfs) until the volume answers
#   ls -lR cold/warm    the whole tree, right after a mount, then again (median of 5)
#   stat cold/warm      stat(1) of every file by name after a fresh mount, then again
#   read cold/warm      cat(1) of every file, first time, then again (median of 5)
#   100 saves by >      printf > file, 100 times, one template: each save is one request
#                       that says what it built on, the site comparing in the same step
#   ... by Python       the same 100 saves by one Python process (open, write, close)
#   ... older module    the saves by > against a module that cannot compare in the step
#                       that writes (the devsite with "conditional_saves" off): each save
#                       first reads the template to make sure nobody changed it
#   open+close (floor)  open(2) and close(2) of every file, nothing read, after the reads
#                       (bench/tools/open_files): the volume answers every open (so
#                       that a failed save can fail close()), so this is the floor of a
#                       warm read there; "read warm by open_files" reads with the same
#                       program, and the line under the table sets the two side by side
# "... on one CPU" repeats the warm read with the reader and the helper on CPU 0: on a
# small virtual machine most of a FUSE request's cost is waking the other side on
# another processor, and this row shows the helper's own share.
# "Cold" on the local folder is its page cache as the copy left it: the local folder
# is the limit, not a cold disk. The checks at the end read the devsite's command log:
# after the mount, listing and reading send no module request, and each save sends one
# (two against the older module: a reading and the update).
#
# Environment: BENCH_GROUPS, BENCH_TEMPLATES, BENCH_BYTES change the site's size;
# BENCH_RUNS the runs of each warm figure (5).
#
# bench/volume_scale.sh is its companion for size: the helper's memory, its share of
# start-up, and listing and reading at 5,000 and 50,000 templates, in one table.
BENCH_TOOLS="sshfs /usr/sbin/sshd ssh-keygen fusermount3 curl python3" source "$(dirname "$0")/bench_start.sh"
if [ ! -x "$BIN/quillet-fuse-helper" ] || [ ! -x "$BIN/quillet-devsite" ] ||
  [ ! -x "$BIN/open_files" ]; then
  scripts/build.sh release
fi

N_GROUPS=${BENCH_GROUPS:-50}
N_TEMPLATES=${BENCH_TEMPLATES:-100}
N_BYTES=${BENCH_BYTES:-2048}
RUNS=${BENCH_RUNS:-5}

WORK=$(mktemp -d /var/tmp/quillet-bench-XXXXXX)
LOCAL=$WORK/local
mkdir -p "$LOCAL"
source "$ROOT/bench/volume_common.sh"

cleanup() {
  mountpoint -q "$SSHFS_MNT" && fusermount3 -u -z "$SSHFS_MNT" || true
  stop_pid "$SSHFS_PID"
  stop_pid "$HELPER_PID"
  mountpoint -q "$VOLUME" 2>/dev/null && fusermount3 -u -z "$VOLUME" || true
  stop_pid "$SSHD_PID"
  stop_pid "$SITE_PID"
  rm -rf "$WORK"
}
trap cleanup EXIT

# The same with the reader on CPU 0 (the helper is put there too): shows what a
# request costs without the wake-up of a thread on another processor.
read_all_cpu0() { taskset -c 0 bash -c 'cd "$1" && xargs -0 -a "$2" cat' _ "$1" "$WORK/files"; }
SAVED_FILE=group_$(printf "%0${#N_GROUPS}d" 1)/template_$(printf "%0${#N_TEMPLATES}d" 1).php
save_100() {
  local i
  for ((i = 1; i <= 100; i++)); do
    printf '{!-- saved %d --}\n<p>text of save number %d</p>\n' "$i" "$i" >"$1/$SAVED_FILE"
  done
}
save_100_python() {
  python3 -c '
import sys
for i in range(1, 101):
    with open(sys.argv[1], "w") as f:
        f.write("{!-- saved by Python %d --}\n<p>text of save number %d</p>\n" % (i, i))
' "$1/$SAVED_FILE"
}

declare -A R

# --- the site and the helper ------------------------------------------------------------

start_devsite "$N_GROUPS" "$N_TEMPLATES" "$N_BYTES"

# The first mount copies the files out: the local folder, and what sshfs will serve.
mount_helper
copy_out "$LOCAL"
unmount_helper

# Mount 1: listing, cold and warm.
mount_helper
R[quillet,start]=$ELAPSED
site_log_clear
R[quillet,ls_cold]=$(ms list_tree "$VOLUME")
R[quillet,ls_warm]=$(warm list_tree "$VOLUME")
CHECK_LIST_REQUESTS=$(site_log_count)
unmount_helper

# Mount 2: stat and reading, cold and warm; then the saves. Start to mounted is the
# slower of the two starts.
mount_helper
R[quillet,start]=$(printf '%s\n' "${R[quillet,start]}" "$ELAPSED" | sort -g | tail -1)
site_log_clear
R[quillet,stat_cold]=$(ms stat_all "$VOLUME")
R[quillet,stat_warm]=$(warm stat_all "$VOLUME")
R[quillet,read_cold]=$(ms read_all "$VOLUME")
R[quillet,read_warm]=$(warm read_all "$VOLUME")
ALL_CPUS=$(taskset -p $$ | awk '{ print $NF }')
taskset -a -p -c 0 "$HELPER_PID" >/dev/null
R[quillet,read_cpu0]=$(warm read_all_cpu0 "$VOLUME")
taskset -a -p "$ALL_CPUS" "$HELPER_PID" >/dev/null
R[quillet,open_floor]=$(warm open_all "$VOLUME")
R[quillet,open_read]=$(warm open_read_all "$VOLUME")
CHECK_READ_REQUESTS=$(($(site_log_count) + CHECK_LIST_REQUESTS))
if ! cmp -s <(read_all "$VOLUME") <(read_all "$LOCAL"); then
  echo "the volume and the local copy differ" >&2
  exit 1
fi
site_log_clear
R[quillet,saves]=$(ms save_100 "$VOLUME")
CHECK_SAVE_UPDATES=$(site_log_count update_template)
CHECK_SAVE_ALL=$(site_log_count)
R[quillet,saves_python]=$(ms save_100_python "$VOLUME")
unmount_helper

# Mount 3: the saves again, against a module that cannot compare as it writes.
curl -sf -X POST -H 'Content-Type: application/json' -d '{"conditional_saves": false}' \
  "$BASE/_devsite/control" >/dev/null
mount_helper
site_log_clear
R[quillet,saves_older]=$(ms save_100 "$VOLUME")
CHECK_OLDER_ALL=$(site_log_count)
CHECK_OLDER_READS=$(site_log_count read_template_data)
unmount_helper
curl -sf -X POST -H 'Content-Type: application/json' -d '{"conditional_saves": true}' \
  "$BASE/_devsite/control" >/dev/null

# --- sshfs from a loopback sshd ----------------------------------------------------------

start_sshd

mount_sshfs "$LOCAL" "$FIRST_GROUP"
R[sshfs,start]=$ELAPSED
R[sshfs,ls_cold]=$(ms list_tree "$SSHFS_MNT")
R[sshfs,ls_warm]=$(warm list_tree "$SSHFS_MNT")
unmount_sshfs
mount_sshfs "$LOCAL" "$FIRST_GROUP"
R[sshfs,start]=$(printf '%s\n' "${R[sshfs,start]}" "$ELAPSED" | sort -g | tail -1)
R[sshfs,stat_cold]=$(ms stat_all "$SSHFS_MNT")
R[sshfs,stat_warm]=$(warm stat_all "$SSHFS_MNT")
R[sshfs,read_cold]=$(ms read_all "$SSHFS_MNT")
R[sshfs,read_warm]=$(warm read_all "$SSHFS_MNT")
R[sshfs,open_floor]=$(warm open_all "$SSHFS_MNT")
R[sshfs,open_read]=$(warm open_read_all "$SSHFS_MNT")
R[sshfs,saves]=$(ms save_100 "$SSHFS_MNT")
R[sshfs,saves_python]=$(ms save_100_python "$SSHFS_MNT")
unmount_sshfs
stop_sshd

# --- the local folder ----------------------------------------------------------------------

R[local,ls_cold]=$(ms list_tree "$LOCAL")
R[local,ls_warm]=$(warm list_tree "$LOCAL")
R[local,stat_cold]=$(ms stat_all "$LOCAL")
R[local,stat_warm]=$(warm stat_all "$LOCAL")
R[local,read_cold]=$(ms read_all "$LOCAL")
R[local,read_warm]=$(warm read_all "$LOCAL")
R[local,read_cpu0]=$(warm read_all_cpu0 "$LOCAL")
R[local,open_floor]=$(warm open_all "$LOCAL")
R[local,open_read]=$(warm open_read_all "$LOCAL")
R[local,saves]=$(ms save_100 "$LOCAL")
R[local,saves_python]=$(ms save_100_python "$LOCAL")

# --- the table ------------------------------------------------------------------------------

echo "Quillet volume vs sshfs (loopback sshd) vs a local folder: $N_GROUPS groups x" \
  "$N_TEMPLATES templates of $N_BYTES bytes ($FILE_COUNT files), times in ms"
printf '%-24s %10s %10s %10s %14s %14s\n' figure quillet sshfs local quillet/local quillet/sshfs
for row in "start to mounted:start" "ls -lR cold:ls_cold" "ls -lR warm:ls_warm" \
  "stat every file cold:stat_cold" "stat every file warm:stat_warm" \
  "read every file cold:read_cold" "read every file warm:read_warm" \
  "  ... on one CPU:read_cpu0" "open+close (floor):open_floor" \
  "read warm by open_files:open_read" "100 saves by >:saves" \
  "  ... by Python:saves_python" "  ... older module:saves_older"; do
  label=${row%%:*} key=${row##*:}
  q=${R[quillet,$key]} s=${R[sshfs,$key]:-} l=${R[local,$key]:-}
  printf '%-24s %10s %10s %10s %14s %14s\n' "$label" "$q" "${s:--}" "${l:--}" \
    "$(ratio "$q" "$l")" "$(ratio "$q" "$s")"
done
# The volume's floor: a local folder's reads plus what each open costs there.
FLOOR=$(awk -v l="${R[local,open_read]}" -v o="${R[quillet,open_floor]}" -v lo="${R[local,open_floor]}" \
  'BEGIN { printf "%.1f", l + (o - lo) }')
echo "warm reads against their floor on the volume (local reads + the volume's opens beyond" \
  "local ones): $(ratio "${R[quillet,open_read]}" "$FLOOR") (${R[quillet,open_read]} ms against $FLOOR ms)"
echo "module requests while listing, stating and reading after the mount: $CHECK_READ_REQUESTS (target 0)"
echo "module requests for 100 saves: $CHECK_SAVE_ALL, of which update_template:" \
  "$CHECK_SAVE_UPDATES (target 100 and 100: 1 per save)"
echo "module requests for 100 saves against the older module: $CHECK_OLDER_ALL, of which" \
  "read_template_data: $CHECK_OLDER_READS (target 200 and 100: 2 per save)"
