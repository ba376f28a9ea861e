#!/usr/bin/env bash
# A trial of the site manager as a new user meets it on a real X desktop: an X server
# (Xvfb) with a window manager (openbox), a session bus and an unlocked GNOME Keyring
# of its own, a private home folder, and the local site on 127.0.0.1. Nothing is built:
# the programs come from a build tree already made.
#
#   scripts/desktop-trial.sh [BUILD_DIR] [--shots DIR]
#
# BUILD_DIR defaults to build (build-sanitize works too). The screenshots and the logs
# go to DIR (default: a new temporary folder, printed at the end).
#
# Steps:
#   1. first start with the site added from the command line: the window and no alert;
#   2. connect with Ctrl+K: a fuse.quillet volume under the volume folder;
#   3. the site stops: a save fails; the site comes back on the same port: a save works
#      and reaches the site;
#   4. Ctrl+Q, answered from the keyboard: the volume goes; "Connect when I log in" set
#      in the window writes the autostart entry; its Exec line mounts the site with no
#      window; SIGTERM ejects it.
# Prints a line per step and exits 1 when one failed.
set -uo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=""
shots=""
while [ $# -gt 0 ]; do
  case "$1" in
    --shots) shots=${2:?--shots needs a folder}; shift 2 ;;
    --shots=*) shots=${1#--shots=}; shift ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "desktop-trial: unknown option $1" >&2; exit 2 ;;
    *) [ -z "$build" ] || { echo "desktop-trial: one build folder only" >&2; exit 2; }
       build=$1; shift ;;
  esac
done
build=${build:-build}
case "$build" in /*) ;; *) build="$here/$build" ;; esac
bin="$build/bin"

# What the trial needs besides the programs (openbox, xdotool and imagemagick are
# the trial's own: apt-get install -y openbox xdotool imagemagick).
missing=()
for tool in Xvfb openbox xdotool xprop xdpyinfo import dbus-daemon dbus-send dbus-monitor \
            gnome-keyring-daemon fusermount3 curl python3; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "desktop-trial: missing ${missing[*]}" >&2
  echo "  apt-get install -y xvfb openbox xdotool x11-utils imagemagick dbus gnome-keyring fuse3 curl python3" >&2
  exit 2
fi
for program in quillet quillet-fuse-helper quillet-devsite; do
  [ -x "$bin/$program" ] || { echo "desktop-trial: no $bin/$program (build it first)" >&2; exit 2; }
done
[ -e /dev/fuse ] || { echo "desktop-trial: no /dev/fuse" >&2; exit 2; }

if [ -z "$shots" ]; then
  shots=$(mktemp -d /tmp/desktop-trial-shots.XXXXXX)
fi
mkdir -p "$shots" "$shots/logs"
shots=$(cd "$shots" && pwd)
logs="$shots/logs"
work=$(mktemp -d /tmp/desktop-trial.XXXXXX)

# --- the private session ---------------------------------------------------------------
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QUILLET_MOUNT_ROOT QUILLET_HEADLESS WAYLAND_DISPLAY QT_QPA_PLATFORM SESSION_MANAGER
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK XDG_CURRENT_DESKTOP
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export NO_AT_BRIDGE=1
if [ -d /Volumes ] && [ -w /Volumes ]; then volume_root=/Volumes; else volume_root="$HOME/Volumes"; fi

# What the desktop is asked to open (the volume on connecting, a control panel) is
# written down instead: no file manager or browser of the machine's comes up.
mkdir -p "$work/bin"
cat >"$work/bin/open-recorder" <<EOF
#!/bin/sh
printf '%s %s\n' "\$(date +%T)" "\$*" >>"$logs/opened.log"
EOF
chmod +x "$work/bin/open-recorder"
export BROWSER="$work/bin/open-recorder"

xvfb_pid="" wm_pid="" bus_pid="" keyring_pid="" monitor_pid="" devsite_pid="" quillet_pid=""

stop_pid() { # pid [seconds]: TERM, then KILL after the wait
  local pid=$1 waited=0 limit=${2:-10}
  [ -n "$pid" ] || return 0
  kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
  kill -TERM "$pid" 2>/dev/null
  while kill -0 "$pid" 2>/dev/null && [ $waited -lt $((limit * 10)) ]; do
    sleep 0.1; waited=$((waited + 1))
  done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

# The targets of fuse.quillet mounts inside the volume folder, one a line.
our_mounts() {
  python3 - "$volume_root" <<'EOF'
import re, sys
root = sys.argv[1].rstrip("/") + "/"
def decode(text):
    return re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), text)
with open("/proc/self/mountinfo") as table:
    for line in table:
        fields = line.split()
        fstype = fields[fields.index("-") + 1]
        target = decode(fields[4])
        if fstype == "fuse.quillet" and target.startswith(root):
            print(target)
EOF
}

cleanup() {
  local status=$?
  stop_pid "$quillet_pid" 20
  local target
  while IFS= read -r target; do
    [ -n "$target" ] && fusermount3 -uz "$target" 2>/dev/null
  done < <(our_mounts)
  stop_pid "$devsite_pid"
  stop_pid "$monitor_pid"
  stop_pid "$keyring_pid"
  stop_pid "$wm_pid"
  stop_pid "$bus_pid"
  stop_pid "$xvfb_pid"
  if [ -z "$(our_mounts)" ]; then
    rm -rf "$work"
  else
    echo "desktop-trial: left $work (a volume is still mounted there)" >&2
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# --- reporting -------------------------------------------------------------------------
results=()
failed=0
record() { # name ok|failed detail
  results+=("$(printf '%-34s %-6s %s' "$1" "$2" "$3")")
  [ "$2" = ok ] || failed=1
  printf '[%s] %s: %s %s\n' "$(date +%T)" "$1" "$2" "$3"
}
note() { printf '[%s] %s\n' "$(date +%T)" "$*"; }
shot_number=0
shot() { # name
  shot_number=$((shot_number + 1))
  local file
  file=$(printf '%s/%02d-%s.png' "$shots" "$shot_number" "$1")
  import -window root "$file" 2>>"$logs/import.log" && note "screenshot $file"
}
wait_for() { # seconds command...: true as soon as the command is
  local limit=$1 start=$SECONDS
  shift
  while ! "$@"; do
    [ $((SECONDS - start)) -ge "$limit" ] && return 1
    sleep 0.5
  done
}

# --- X, window manager, bus, keyring ---------------------------------------------------
display=""
for n in $(seq 90 199); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "desktop-trial: no free X display" >&2; exit 2; }
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$logs/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
if ! wait_for 20 xdpyinfo >/dev/null 2>&1; then
  echo "desktop-trial: Xvfb did not start on $display" >&2; cat "$logs/xvfb.log" >&2; exit 2
fi
openbox --sm-disable >"$logs/openbox.log" 2>&1 &
wm_pid=$!
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for 20 wm_running || { echo "desktop-trial: openbox did not start" >&2; exit 2; }

export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" >"$logs/dbus.log" 2>&1 &
bus_pid=$!
bus_up() { dbus-send --session --dest=org.freedesktop.DBus --type=method_call --print-reply \
             /org/freedesktop/DBus org.freedesktop.DBus.ListNames >/dev/null 2>&1; }
wait_for 20 bus_up || { echo "desktop-trial: no session bus" >&2; exit 2; }

# A real keyring: a new "login" collection made and unlocked with this password.
gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$logs/keyring.log" 2>&1 <<<"desktop-trial-keyring" &
keyring_pid=$!
secrets_up() { dbus-send --session --dest=org.freedesktop.DBus --type=method_call --print-reply \
                 /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
                 string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; }
wait_for 20 secrets_up || { echo "desktop-trial: the keyring did not start" >&2; cat "$logs/keyring.log" >&2; exit 2; }
# The helpers' notices, for the log.
dbus-monitor --session "interface='com.fernwick.Quillet.Notifications'" >"$logs/notices.log" 2>&1 &
monitor_pid=$!
note "X on $display, openbox $wm_pid, bus $bus_pid, keyring $keyring_pid, home $HOME"

# --- the site --------------------------------------------------------------------------
devsite_runs=0
start_devsite() { # port
  devsite_runs=$((devsite_runs + 1))
  local out="$work/devsite-$devsite_runs.url"
  "$bin/quillet-devsite" --port "$1" --username demo --password demo-password \
    >"$out" 2>"$logs/devsite-$devsite_runs.log" &
  devsite_pid=$!
  wait_for 30 test -s "$out" || return 1
  url=$(head -n 1 "$out")
  [ -n "$url" ]
}
site_answers() { curl -s -o /dev/null --max-time 2 "http://127.0.0.1:$port/_devsite/state"; }
start_devsite 0 || { echo "desktop-trial: the site did not start" >&2; exit 2; }
port=$(printf '%s' "$url" | sed -n 's|^https\{0,1\}://127\.0\.0\.1:\([0-9]*\).*|\1|p')
[ -n "$port" ] || { echo "desktop-trial: no port in $url" >&2; exit 2; }
note "site $url (pid $devsite_pid)"

# --- windows ---------------------------------------------------------------------------
# The visible top-level windows of a process: "id<TAB>type<TAB>title" a line.
windows_of() {
  local w kind
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    kind=$(xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | sed -n 's/.*= *_NET_WM_WINDOW_TYPE_\([A-Z_]*\).*/\1/p')
    printf '%s\t%s\t%s\n' "$w" "${kind:-NONE}" "$(xdotool getwindowname "$w" 2>/dev/null)"
  done
}
# The main window: a normal window titled Quillet.
main_window_of() { windows_of "$1" | awk -F'\t' '$2 == "NORMAL" && $3 == "Quillet" { print $1; exit }'; }
# Alerts: dialogs, or any other normal window beside the main one.
alerts_of() { # pid main-window-id
  windows_of "$1" | awk -F'\t' -v main="${2:-none}" \
    '$2 == "DIALOG" || ($2 == "NORMAL" && $1 != main) { print }'
}
# Answers each alert with its default button (Return), as a user reading it would.
dismiss_alerts() {
  local dialog tries=0
  while [ $tries -lt 5 ]; do
    dialog=$(alerts_of "$quillet_pid" "$main" | head -n 1 | cut -f1)
    [ -n "$dialog" ] || return 0
    press "$dialog" Return
    sleep 1
    tries=$((tries + 1))
  done
  [ -z "$(alerts_of "$quillet_pid" "$main")" ]
}
has_main_window() { [ -n "$(main_window_of "$quillet_pid")" ]; }
has_alert() { [ -n "$(alerts_of "$quillet_pid" "$main")" ]; }
press() { # window keys...
  local window=$1
  shift
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window" 2>/dev/null
  sleep 0.3
  xdotool key --clearmodifiers "$@"
}
mounted() { [ -n "$(our_mounts)" ]; }
unmounted() { [ -z "$(our_mounts)" ]; }
gone() { ! kill -0 "$1" 2>/dev/null; }

sites_json="$XDG_DATA_HOME/Quillet/sites.json"
autostart_entry="$XDG_CONFIG_HOME/autostart/com.fernwick.Quillet.desktop"

# --- 1. first start --------------------------------------------------------------------
printf '%s\n' demo-password | "$bin/quillet" --add-site "$url" --username demo --password-stdin \
  >"$logs/quillet-1.log" 2>&1 &
quillet_pid=$!
main=""
if wait_for 60 has_main_window; then
  main=$(main_window_of "$quillet_pid")
  sleep 8 # the site's label and icon, and whatever the start-up checks have to say
  shot first-start
  alerts=$(alerts_of "$quillet_pid" "$main")
  if [ -z "$alerts" ]; then
    record "first start: window, no alert" ok "window $main"
  else
    record "first start: window, no alert" failed "alert: $(printf '%s' "$alerts" | tr '\t\n' ' ;')"
  fi
else
  shot first-start
  record "first start: window, no alert" failed "no window within 60 s"
fi

# --- 2. connect ------------------------------------------------------------------------
if [ -n "$main" ] && [ -z "$(alerts_of "$quillet_pid" "$main")" ]; then
  press "$main" ctrl+k
  if wait_for 90 mounted; then
    volume=$(our_mounts | head -n 1)
    sleep 3
    shot connected
    record "connect (Ctrl+K): volume mounted" ok "$volume"
  else
    shot connect-failed
    record "connect (Ctrl+K): volume mounted" failed "no fuse.quillet mount under $volume_root in 90 s"
  fi
else
  record "connect (Ctrl+K): volume mounted" failed "no window to connect from, or an alert in the way"
fi

# --- 3. the site stops and comes back --------------------------------------------------
save() { # file text: writes, syncs and closes; the status of it all
  python3 - "$1" "$2" <<'EOF'
import os, sys
try:
    fd = os.open(sys.argv[1], os.O_WRONLY | os.O_TRUNC)
    try:
        os.write(fd, sys.argv[2].encode())
        os.fsync(fd)
    finally:
        os.close(fd)
except OSError as error:
    print(f"{error}", file=sys.stderr)
    sys.exit(1)
EOF
}
if mounted; then
  volume=$(our_mounts | head -n 1)
  file=$(find "$volume/site" -maxdepth 1 -type f -name 'about.*' 2>/dev/null | head -n 1)
  [ -n "$file" ] || file=$(find "$volume" -mindepth 2 -maxdepth 2 -type f ! -path '*/Snippets */*' ! -path '*/Global Variables */*' | head -n 1)
  note "the file to save: $file"
  stop_pid "$devsite_pid"
  devsite_pid=""
  down_text="written while the site was down $(date +%s)"
  if save "$file" "$down_text" 2>"$work/save-down.err"; then
    record "site down: the save fails" failed "the save reported success"
  else
    record "site down: the save fails" ok "$(head -n 1 "$work/save-down.err")"
  fi
  recovered=$(find "$XDG_DATA_HOME/Quillet/Recovered" -type f 2>/dev/null | head -n 1)
  [ -n "$recovered" ] && note "kept in Recovered: $recovered"
  sleep 15 # Quillet asks the site every 10 seconds
  shot site-down
  if [ -z "$(alerts_of "$quillet_pid" "$main")" ]; then
    record "site down: no alert window" ok "(the pane's line is in the screenshot)"
  else
    record "site down: no alert window" failed "$(alerts_of "$quillet_pid" "$main" | tr '\t\n' ' ;') (see the screenshot)"
    dismiss_alerts || note "an alert would not go away"
  fi

  back_at=$SECONDS
  if start_devsite "$port" && wait_for 10 site_answers; then
    note "site back on port $port (pid $devsite_pid)"
    up_text="written after the site came back $(date +%s)"
    attempts=0
    saved=no
    while [ $((SECONDS - back_at)) -lt 30 ]; do
      attempts=$((attempts + 1))
      if save "$file" "$up_text" 2>>"$work/save-up.err"; then saved=yes; break; fi
      sleep 3
    done
    if [ "$saved" = yes ]; then
      readback=$(cat "$file" 2>/dev/null)
      state=$(curl -s --max-time 5 "http://127.0.0.1:$port/_devsite/state")
      if [ "$readback" != "$up_text" ]; then
        record "site back: a save works" failed "the file reads back other text"
      elif ! printf '%s' "$state" | grep -qF "$up_text"; then
        record "site back: a save works" failed "the site's state lacks the text"
      else
        record "site back: a save works" ok "attempt $attempts, $((SECONDS - back_at)) s after the restart"
      fi
    else
      record "site back: a save works" failed "$attempts attempts in 30 s: $(tail -n 1 "$work/save-up.err")"
    fi
    sleep 12 # the next question to the site, so the pane shows it answering
    shot site-back
  else
    record "site back: a save works" failed "the site did not start again on port $port"
  fi
else
  record "site down: the save fails" failed "nothing mounted"
  record "site back: a save works" failed "nothing mounted"
fi

# --- 4. quit, connect at login ---------------------------------------------------------
if [ -n "$main" ] && ! gone "$quillet_pid"; then
  if has_alert; then
    shot alert-before-quit
    record "no alert left before quitting" failed "$(alerts_of "$quillet_pid" "$main" | tr '\t\n' ' ;')"
    dismiss_alerts || note "an alert would not go away"
  fi
  was_mounted=no
  mounted && was_mounted=yes
  asked=no
  press "$main" ctrl+q
  if wait_for 15 has_alert; then
    asked=yes
    sleep 1
    shot quit-question
    dialog=$(alerts_of "$quillet_pid" "$main" | head -n 1 | cut -f1)
    note "the quit question: window $dialog"
    press "$dialog" Return # its default button is Quit Now
  elif mounted; then
    note "no question on quitting with a site mounted"
  fi
  if wait_for 30 gone "$quillet_pid"; then
    wait "$quillet_pid" 2>/dev/null
    quit_status=$?
    quillet_pid=""
    if [ "$was_mounted" = yes ] && [ "$asked" = no ]; then
      record "quit (Ctrl+Q, Return): ejected" failed "quit with a site mounted without asking"
    elif wait_for 15 unmounted; then
      record "quit (Ctrl+Q, Return): ejected" ok "asked first: $asked; exit status $quit_status"
    else
      record "quit (Ctrl+Q, Return): ejected" failed "still mounted: $(our_mounts | tr '\n' ' ')"
    fi
  else
    shot quit-failed
    record "quit (Ctrl+Q, Return): ejected" failed "quillet still running after 30 s"
    stop_pid "$quillet_pid" 20
    quillet_pid=""
  fi
else
  record "quit (Ctrl+Q, Return): ejected" failed "no window to quit from"
fi

# "Connect when I log in", set in the window: edit mode, then the box's mnemonic.
"$bin/quillet" >"$logs/quillet-2.log" 2>&1 &
quillet_pid=$!
main=""
if wait_for 60 has_main_window; then
  main=$(main_window_of "$quillet_pid")
  sleep 4
  if [ -n "$(alerts_of "$quillet_pid" "$main")" ]; then
    shot second-start-alert
    record "second start: no alert" failed "$(alerts_of "$quillet_pid" "$main" | tr '\t\n' ' ;')"
    dismiss_alerts || note "an alert would not go away"
  else
    record "second start: no alert" ok "window $main"
  fi
  press "$main" ctrl+e
  sleep 1
  press "$main" alt+g
  if wait_for 10 test -f "$autostart_entry"; then
    sleep 1
    shot connect-at-login-set
    if python3 -c 'import json,sys; sys.exit(0 if any(s.get("connect_at_login") for s in json.load(open(sys.argv[1]))) else 1)' \
         "$sites_json" 2>/dev/null; then
      record "connect at login set in the window" ok "$autostart_entry"
    else
      record "connect at login set in the window" failed "the entry exists but sites.json lacks connect_at_login"
    fi
  else
    shot connect-at-login-not-set
    record "connect at login set in the window" failed "no autostart entry after Ctrl+E, Alt+G"
  fi
  press "$main" Escape
  press "$main" ctrl+q
  wait_for 30 gone "$quillet_pid" || stop_pid "$quillet_pid" 20
  wait "$quillet_pid" 2>/dev/null
  quillet_pid=""
else
  record "connect at login set in the window" failed "no window within 60 s"
  stop_pid "$quillet_pid" 20
  quillet_pid=""
fi

# The autostart entry's own command, as the desktop runs it at login.
if [ -f "$autostart_entry" ]; then
  cp "$autostart_entry" "$logs/"
  exec_line=$(sed -n 's/^Exec=//p' "$autostart_entry" | head -n 1)
  note "autostart Exec=$exec_line"
  # The Exec value: the string escapes, then the quoting (shell-like), then %% as %.
  mapfile -d '' command < <(python3 - "$exec_line" <<'EOF'
import shlex, sys
line = sys.argv[1].replace("\\\\", "\\")
for word in shlex.split(line):
    sys.stdout.write(word.replace("%%", "%") + "\0")
EOF
)
  if [ ${#command[@]} -gt 0 ]; then
    opened_before=$(cat "$logs/opened.log" 2>/dev/null | wc -l)
    "${command[@]}" >"$logs/quillet-autostart.log" 2>&1 &
    quillet_pid=$!
    seen_window=""
    watch_mount() {
      local shown
      shown=$(windows_of "$quillet_pid")
      [ -n "$shown" ] && seen_window=$shown
      mounted
    }
    if wait_for 90 watch_mount; then
      sleep 5
      shown=$(windows_of "$quillet_pid")
      [ -n "$shown" ] && seen_window=$shown
      shot autostart-mounted
      if [ -z "$seen_window" ]; then
        record "autostart: mounted, no window" ok "$(our_mounts | head -n 1)"
      else
        record "autostart: mounted, no window" failed "a window showed: $(printf '%s' "$seen_window" | tr '\t\n' ' ;')"
      fi
    else
      shot autostart-not-mounted
      record "autostart: mounted, no window" failed "nothing mounted in 90 s${seen_window:+; window: $(printf '%s' "$seen_window" | tr '\t\n' ' ;')}"
    fi
    opened=$(tail -n +$((opened_before + 1)) "$logs/opened.log" 2>/dev/null | cut -d' ' -f2- | tr '\n' ' ')
    if [ -z "$opened" ]; then
      record "autostart: nothing opened" ok "the desktop was asked to open nothing"
    else
      record "autostart: nothing opened" failed "the desktop was asked to open $opened(a file-manager window at login)"
    fi
    kill -TERM "$quillet_pid" 2>/dev/null
    if wait_for 30 gone "$quillet_pid"; then
      wait "$quillet_pid" 2>/dev/null
      term_status=$?
      quillet_pid=""
      if wait_for 15 unmounted; then
        record "autostart: SIGTERM ejects" ok "exit status $term_status"
      else
        record "autostart: SIGTERM ejects" failed "still mounted: $(our_mounts | tr '\n' ' ')"
      fi
    else
      record "autostart: SIGTERM ejects" failed "still running 30 s after SIGTERM"
    fi
  else
    record "autostart: mounted, no window" failed "no command in the Exec line"
  fi
else
  record "autostart: mounted, no window" failed "no autostart entry"
fi

# --- summary ---------------------------------------------------------------------------
[ -f "$sites_json" ] && cp "$sites_json" "$logs/"
echo
echo "desktop trial with $build"
for line in "${results[@]}"; do echo "  $line"; done
echo "screenshots and logs: $shots"
exit $failed
