# Shared by the volume benchmarks (volume_vs_sshfs.sh, volume_scale.sh, real_site.sh);
# sourced, not run. Expects ROOT (the repository), BIN (its build/bin) and WORK (a
# scratch folder the caller removes) to be set, and a session bus. BENCH_HELPER names
# another helper to time (an earlier build, say) against the same site.

# A sleep that starts no process: reading a FIFO that nobody writes, with a time-out.
mkfifo "$WORK/tick"
exec 9<>"$WORK/tick"
pause() { read -r -t "$1" -u 9 _ || true; }

now_us() { echo "${EPOCHREALTIME/./}"; }
# ms COMMAND...: runs it and prints the milliseconds it took.
ms() {
  local start end
  start=$(now_us)
  "$@" >/dev/null
  end=$(now_us)
  awk -v d=$((end - start)) 'BEGIN { printf "%.1f", d / 1000 }'
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# warm COMMAND...: the median of RUNS timings.
warm() {
  local times=() i
  for ((i = 0; i < RUNS; i++)); do times+=("$(ms "$@")"); done
  median "${times[@]}"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == "" || b <= 0) print "-"; else printf "%.2f", a / b }'; }

# Whether the process runs: one that has ended is gone, also while it waits to be reaped
# (the shell reaps its children late while it runs a trap).
running() {
  local state
  kill -0 "$1" 2>/dev/null || return 1
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null) || return 1
  [ "${state%% *}" != Z ]
}
stop_pid() { # pid: TERM, then KILL after 5 s
  local pid=$1
  [ -n "$pid" ] && running "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do running "$pid" || return 0; pause 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
}

# --- the workload, on a folder holding the files named in $WORK/files ---------------------

list_tree() { ls -lR "$1"; }
stat_all() { (cd "$1" && xargs -0 -a "$WORK/files" stat --format=%s); }
read_all() { (cd "$1" && xargs -0 -a "$WORK/files" cat); }
# open(2) and close(2) of every file, nothing read: a warm read's floor on a volume that
# hears of every open. With --read, the same program reads each file too.
open_all() { (cd "$1" && "$BIN/open_files" "$WORK/files"); }
open_read_all() { (cd "$1" && "$BIN/open_files" --read "$WORK/files"); }

# --- the site ------------------------------------------------------------------------------

SITE_PID=""
# start_devsite GROUPS TEMPLATES BYTES: a generated site; sets CP_URL and BASE.
start_devsite() {
  "$BIN/quillet-devsite" --port 0 --username bench --password bench --groups "$1" \
    --templates-per-group "$2" --template-bytes "$3" >"$WORK/site.out" 2>&1 &
  SITE_PID=$!
  for _ in $(seq 600); do grep -q '^http' "$WORK/site.out" 2>/dev/null && break; pause 0.1; done
  CP_URL=$(grep -m1 '^http' "$WORK/site.out")
  BASE=${CP_URL%/admin.php}
  FIRST_GROUP=group_$(printf "%0${#1}d" 1)
}
stop_devsite() {
  stop_pid "$SITE_PID"
  SITE_PID=""
}
site_log_clear() { curl -sf -X POST "$BASE/_devsite/log/clear" >/dev/null; }
# site_log_count [COMMAND]: the module commands received since the last clear.
site_log_count() {
  curl -sf "$BASE/_devsite/log" | python3 -c '
import json, sys
entries = json.load(sys.stdin)
name = sys.argv[1] if len(sys.argv) > 1 else None
print(sum(1 for e in entries if name is None or e.get("command") == name))' "$@"
}
# The milliseconds the site took to make its last answer to COMMAND.
site_answer_ms() {
  curl -sf "$BASE/_devsite/log" | python3 -c '
import json, sys
times = [e["answer_ms"] for e in json.load(sys.stdin)
         if e.get("command") == sys.argv[1] and "answer_ms" in e]
print("%.1f" % times[-1] if times else "-")' "$1"
}

# --- the helper ----------------------------------------------------------------------------

HELPER_PID=""
HELPER=${BENCH_HELPER:-$BIN/quillet-fuse-helper}
MOUNT_ROOT=$WORK/volumes
VOLUME=$MOUNT_ROOT/127.0.0.1
mkdir -p "$MOUNT_ROOT"
# How long a mount may take before it counts as failed.
MOUNT_LIMIT_S=${MOUNT_LIMIT_S:-120}
# The login: the devsite's unless the caller sets them, percent-encoded as the helper
# takes them.
HELPER_USER=${HELPER_USER:-bench}
HELPER_PASSWORD=${HELPER_PASSWORD:-bench}
# Starts the helper; ELAPSED is the milliseconds until its volume answered. A helper
# that ends before that has its log printed and ends the run, or with --may-fail makes
# this return 1. (Not run in a command substitution: HELPER_PID must reach this shell.)
# HELPER_ARGS: more parameters for the helper (-checkBeforeSave 0).
HELPER_ARGS=()
mount_helper() {
  local start end
  if mountpoint -q "$VOLUME" 2>/dev/null; then
    echo "a volume is still mounted at $VOLUME" >&2
    exit 1
  fi
  start=$(now_us)
  printf '%s\n' "$HELPER_PASSWORD" | "$HELPER" -admin_url "$CP_URL" -username "$HELPER_USER" \
    -mountRoot "$MOUNT_ROOT" "${HELPER_ARGS[@]}" >>"$WORK/helper.log" 2>&1 &
  HELPER_PID=$!
  until [ -e "$VOLUME/$FIRST_GROUP" ]; do
    if ((($(now_us) - start) / 1000000 >= MOUNT_LIMIT_S)); then
      echo "the volume did not answer within $MOUNT_LIMIT_S s" >>"$WORK/helper.log"
      unmount_helper
    fi
    if ! kill -0 "$HELPER_PID" 2>/dev/null; then
      wait "$HELPER_PID" 2>/dev/null || true
      HELPER_PID=""
      [ "${1:-}" = --may-fail ] && return 1
      cat "$WORK/helper.log" >&2
      exit 1
    fi
    pause 0.002
  done
  end=$(now_us)
  ELAPSED=$(awk -v d=$((end - start)) 'BEGIN { printf "%.1f", d / 1000 }')
}
unmount_helper() {
  stop_pid "$HELPER_PID"
  HELPER_PID=""
  mountpoint -q "$VOLUME" 2>/dev/null && fusermount3 -u -z "$VOLUME"
  for _ in $(seq 50); do mountpoint -q "$VOLUME" 2>/dev/null || break; pause 0.1; done
}
# The helper's resident memory in MB: "peak" (VmHWM) or "now" (VmRSS).
helper_rss_mb() {
  local field=VmRSS
  [ "$1" = peak ] && field=VmHWM
  awk -v f="$field:" '$1 == f { printf "%.1f", $2 / 1024 }' "/proc/$HELPER_PID/status"
}

# Copies the mounted volume's files into a local folder and lists them (sorted, NUL
# separated) in $WORK/files; TEXT_BYTES is their size in all.
copy_out() {
  mkdir -p "$1"
  cp -r "$VOLUME/." "$1/"
  (cd "$1" && find . -type f -print0 | sort -z >"$WORK/files")
  FILE_COUNT=$(tr -cd '\0' <"$WORK/files" | wc -c)
  TEXT_BYTES=$(cd "$1" && xargs -0 -a "$WORK/files" stat --format=%s | awk '{ s += $1 } END { print s }')
}

# --- sshfs from a loopback sshd ------------------------------------------------------------

SSHD_PID="" SSHFS_PID=""
SSHFS_MNT=$WORK/sshfs
# A throw-away sshd: a key made for the run, a free port, 127.0.0.1 only, this user only.
start_sshd() {
  mkdir -p "$WORK/ssh"
  ssh-keygen -q -t ed25519 -N '' -f "$WORK/ssh/host" </dev/null
  ssh-keygen -q -t ed25519 -N '' -f "$WORK/ssh/client" </dev/null
  cp "$WORK/ssh/client.pub" "$WORK/ssh/authorized_keys"
  SSH_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$WORK/ssh/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $SSH_PORT
HostKey $WORK/ssh/host
AuthorizedKeysFile $WORK/ssh/authorized_keys
PidFile $WORK/ssh/sshd.pid
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers $(id -un)
StrictModes no
UsePAM no
Subsystem sftp internal-sftp
EOF
  mkdir -p /run/sshd 2>/dev/null || true
  /usr/sbin/sshd -D -e -f "$WORK/ssh/sshd_config" 2>"$WORK/sshd.log" &
  SSHD_PID=$!
  for _ in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $SSH_PORT), 1)" 2>/dev/null && break
    pause 0.05
  done
}
stop_sshd() {
  stop_pid "$SSHD_PID"
  SSHD_PID=""
}
# mount_sshfs FOLDER ENTRY: serves FOLDER at $SSHFS_MNT; ELAPSED is the milliseconds
# until ENTRY (a name in FOLDER) appeared there.
mount_sshfs() {
  local start end
  mkdir -p "$SSHFS_MNT"
  if mountpoint -q "$SSHFS_MNT"; then
    echo "sshfs is still mounted at $SSHFS_MNT" >&2
    exit 1
  fi
  start=$(now_us)
  sshfs -f -p "$SSH_PORT" -o "IdentityFile=$WORK/ssh/client,StrictHostKeyChecking=no" \
    -o UserKnownHostsFile=/dev/null,BatchMode=yes,LogLevel=ERROR \
    "$(id -un)@127.0.0.1:$1" "$SSHFS_MNT" >>"$WORK/sshfs.log" 2>&1 &
  SSHFS_PID=$!
  until [ -e "$SSHFS_MNT/$2" ]; do
    if ((($(now_us) - start) / 1000000 >= MOUNT_LIMIT_S)); then
      echo "sshfs did not answer within $MOUNT_LIMIT_S s" >>"$WORK/sshfs.log"
      unmount_sshfs
    fi
    kill -0 "$SSHFS_PID" 2>/dev/null || { cat "$WORK/sshfs.log" "$WORK/sshd.log" >&2; exit 1; }
    pause 0.002
  done
  end=$(now_us)
  ELAPSED=$(awk -v d=$((end - start)) 'BEGIN { printf "%.1f", d / 1000 }')
}
unmount_sshfs() {
  fusermount3 -u "$SSHFS_MNT" 2>/dev/null || true
  stop_pid "$SSHFS_PID"
  SSHFS_PID=""
}
