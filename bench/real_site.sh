#!/usr/bin/env bash
# Working on a real ExpressionEngine 7 site, three ways: the Quillet volume, the control
# panel's own template editor, and the site's template files over sshfs. One command,
# one table:
#
#   bench/real_site.sh            # 20 groups x 50 templates of about 2 KB
#
# scripts/real-site.sh starts EE 7.5.1 on 127.0.0.1 (its own MariaDB and PHP's built-in
# server with four workers, the quillet add-on installed, templates saved as files).
# bench/tools/real_site.py then makes the templates through the add-on's commands
# (create_group, create_template, update_template: EE's own models, which write the
# template files too): groups section_01... of an index and pages page_01..., each a
# page of plausible template text (a channel entries loop, conditionals, globals).
#
#   start to mounted    launching the helper (it logs in and asks for list_all) until
#                       the volume answers; sshfs: launching sshfs until the site's
#                       templates folder answers (median of BENCH_RUNS mounts)
#   ls -lR warm         the whole tree, again (median of BENCH_RUNS)
#   read cold / warm    cat(1) of every file right after each mount (median over the
#                       mounts), then again on the last one (median of BENCH_RUNS)
#   edit to live        one template's whole text replaced, until its page on the front
#                       end (index.php/GROUP/TEMPLATE), read again and again, holds the
#                       new text's marker (median of BENCH_EDITS, the three ways in turn
#                       after one round not counted; each way edits a template of its own):
#                         volume         the template's file on the volume written in place
#                         control panel  logged in beforehand; the template editor's form
#                                        read (GET design/template/edit/ID) and posted
#                                        with all its fields as a browser does; the
#                                        redirect after the save is not followed
#                         sshfs          the template's file in the site's templates
#                                        folder, mounted over sshfs from a loopback sshd,
#                                        written in place
#                       Under it: the save itself (until the file was closed, or the
#                       form's POST answered), the page loads until the text showed, and
#                       the module requests each save through the volume made (counted
#                       in PHP's server log: one, the save that says what it built on).
#   list_all            the add-on's list_all for the whole site, in a control-panel
#                       session of curl's own, as curl's time_total (median of
#                       BENCH_LIST_RUNS after one not counted); for scale, the same of
#                       the add-on's smallest command (status) and of one front-end page
# Then, in a second table, at the site's 1,000 templates and again after as many more
# are written into the site (real_site.py fill) to make about BENCH_LARGE (10,000):
#   start to mounted    one mount (login, status, list_all), and the requests it made of
#                       the site (all of them, and the add-on's among them), counted in
#                       PHP's server log
#   list_all            curl's time_total (median of BENCH_LIST_RUNS), the answer's
#                       size, and PHP's peak memory for it (bench/tools/php_peak.php,
#                       prepended to every request of the site, logs each request's
#                       memory_get_peak_usage(); PHP runs with Debian's 128 MB)
#   changes_since idle  the change feed asked with list_all's token, nothing having
#                       changed since: curl's time_total (median of BENCH_LIST_RUNS) and
#                       the answer's size, what a mounted volume costs the site every
#                       10 seconds
# The sshfs column is the site's templates folder (the .html files EE keeps beside its
# database, with its partials and variables), the volume's the site as the add-on shows
# it (its groups, templates, snippets and global variables). With templates saved as
# files, EE's front end reads a template's file on every page load whatever the database
# holds, so a file written over sshfs is live on the next load; the database takes the
# file in only when EE next loads the template's model (the Template Manager, list_all)
# and only if the file's mtime is newer than the template's edit_date.
#
# A helper that cannot mount the site (one that cannot log in, say) leaves the volume's
# figures out ("–") and says why; the rest is measured and the run ends with status 1.
#
# Environment: BENCH_GROUPS (20), BENCH_TEMPLATES (50 a group, the index among them),
# BENCH_BYTES (2048), BENCH_RUNS (5), BENCH_EDITS (9), BENCH_LIST_RUNS (10), BENCH_LARGE
# (10000);
# BENCH_HELPER another helper to time (see volume_common.sh); BENCH_KEEP_LOGS=DIR keeps the
# helper's log and PHP's server log of the run in DIR.
BENCH_TOOLS="sshfs /usr/sbin/sshd ssh-keygen fusermount3 curl python3" source "$(dirname "$0")/bench_start.sh"
[ -x "$BIN/quillet-fuse-helper" ] || scripts/build.sh release quillet-fuse-helper

N_GROUPS=${BENCH_GROUPS:-20}
N_TEMPLATES=${BENCH_TEMPLATES:-50}
N_BYTES=${BENCH_BYTES:-2048}
RUNS=${BENCH_RUNS:-5}
EDITS=${BENCH_EDITS:-9}
LIST_RUNS=${BENCH_LIST_RUNS:-10}
LARGE=${BENCH_LARGE:-10000}

WORK=$(mktemp -d /var/tmp/quillet-real-XXXXXX)
source "$ROOT/bench/volume_common.sh"

SITE_PID=""
stop_site() {
  # scripts/real-site.sh stops PHP's server and MariaDB on SIGTERM; MariaDB's orderly
  # shutdown takes a few seconds, so it gets a minute before anything is killed.
  if [ -n "$SITE_PID" ] && running "$SITE_PID"; then
    kill -TERM "$SITE_PID" 2>/dev/null || true
    for _ in $(seq 600); do running "$SITE_PID" || break; pause 0.1; done
    ! running "$SITE_PID" || kill -KILL "$SITE_PID" 2>/dev/null || true
  fi
  wait "$SITE_PID" 2>/dev/null || true
  SITE_PID=""
}
cleanup() {
  trap '' INT TERM
  mountpoint -q "$SSHFS_MNT" 2>/dev/null && fusermount3 -u -z "$SSHFS_MNT" || true
  stop_pid "$SSHFS_PID"
  stop_pid "$HELPER_PID"
  mountpoint -q "$VOLUME" 2>/dev/null && fusermount3 -u -z "$VOLUME" || true
  stop_sshd
  stop_site
  # BENCH_KEEP_LOGS=DIR keeps the helper's log and PHP's server log of the run there.
  if [ -n "${BENCH_KEEP_LOGS:-}" ]; then
    mkdir -p "$BENCH_KEEP_LOGS" && cp "$WORK/helper.log" "$WORK/site/php-server.log" "$BENCH_KEEP_LOGS/" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

note() { echo "real_site: $*" >&2; }
fail() { echo "real_site: $*" >&2; exit 1; }
percent_encoded() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.stdin.read(), safe=""))'; }
min_max() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s–%s", lo, hi }'; }

# --- the site ------------------------------------------------------------------------------

note "starting ExpressionEngine 7 (scripts/real-site.sh)"
# Every request of the site logs its peak memory here (bench/tools/php_peak.php).
export QUILLET_PHP_PEAK_LOG=$WORK/php-peak.log
QUILLET_REAL_PHP_ARGS="-d auto_prepend_file=$ROOT/bench/tools/php_peak.php" \
  scripts/real-site.sh --ee 7 --workdir "$WORK/site" >"$WORK/site.log" 2>&1 &
SITE_PID=$!
# EE 7 is ready in about 15 s; a site not ready in 5 minutes will not be.
for ((i = 0; i < 1500; i++)); do
  grep -q '^real-site: ready' "$WORK/site.log" 2>/dev/null && break
  running "$SITE_PID" || { cat "$WORK/site.log" >&2; fail "the site did not start"; }
  pause 0.2
done
grep -q '^real-site: ready' "$WORK/site.log" || { cat "$WORK/site.log" >&2; fail "the site was not ready in 5 minutes"; }
set -a
# shellcheck disable=SC1091
. "$WORK/site/site.env"
set +a
CP_URL=$QUILLET_REAL_CP_URL
HELPER_USER=$(printf '%s' "$QUILLET_REAL_ADMIN_USER" | percent_encoded)
HELPER_PASSWORD=$(printf '%s' "$QUILLET_REAL_ADMIN_PASSWORD" | percent_encoded)
TEMPLATES_DIR=$QUILLET_REAL_SITE_DIR/system/user/templates/default_site
# What the helper keeps of a save it could not deliver stays in the run's folder.
export XDG_DATA_HOME=$WORK/data

note "making $((N_GROUPS * N_TEMPLATES)) templates through the add-on"
start=$(now_us)
python3 "$ROOT/bench/tools/real_site.py" generate "$N_GROUPS" "$N_TEMPLATES" "$N_BYTES" "$WORK/templates.tsv"
GENERATE_S=$(awk -v d=$(($(now_us) - start)) 'BEGIN { printf "%.0f", d / 1e6 }')
[ "$(wc -l <"$WORK/templates.tsv")" -eq $((N_GROUPS * N_TEMPLATES)) ] || fail "not every template was made"
FIRST_GROUP=section_$(printf "%0${#N_GROUPS}d" 1)
# The templates each way edits: one of its own.
page() { printf 'page_%0*d' "${#N_TEMPLATES}" "$1"; }
VOLUME_PAGE=$(page 1) CP_PAGE=$(page 2) SSHFS_PAGE=$(page 3)
CP_TEMPLATE_ID=$(awk -F '\t' -v g="$FIRST_GROUP" -v t="$CP_PAGE" '$1 == g && $2 == t { print $3 }' "$WORK/templates.tsv")

declare -A R

# --- the volume: start, listing, reading -----------------------------------------------------

note "mounting the volume $((RUNS + 1)) times"
# The first mount copies the files out: their list, count and size, and what the
# volume's reads are checked against. A helper that cannot mount the site leaves the
# volume's figures out; the run measures the rest and ends with status 1.
VOLUME_FAILURE=""
if mount_helper --may-fail; then
  copy_out "$WORK/copy"
  unmount_helper
  starts=() colds=()
  for ((i = 1; i <= RUNS; i++)); do
    mount_helper
    starts+=("$ELAPSED")
    colds+=("$(ms read_all "$VOLUME")")
    ((i == RUNS)) || unmount_helper
  done
  R[volume,start]=$(median "${starts[@]}")
  R[volume,read_cold]=$(median "${colds[@]}")
  R[volume,ls_warm]=$(warm list_tree "$VOLUME")
  R[volume,read_warm]=$(warm read_all "$VOLUME")
  cmp -s <(read_all "$VOLUME") <(read_all "$WORK/copy") || fail "the volume and its copy differ"
  VOLUME_NOTE="the volume shows $FILE_COUNT files ($(awk -v b="$TEXT_BYTES" 'BEGIN { printf "%.1f", b / 1048576 }') MiB),"
else
  sed -n 's/^quillet-fuse-helper: //p' "$WORK/helper.log" | cut -c1-200 | sed 's/^/  helper: /' >&2
  VOLUME_FAILURE="The helper did not mount the site: \"$(grep -m1 -o 'Initial Login Failed\|Password / Username problem?' "$WORK/helper.log" || tail -n 1 "$WORK/helper.log" | cut -c1-120)\"."
  note "$VOLUME_FAILURE"
  VOLUME_NOTE=""
fi

# --- sshfs of the site's templates folder ----------------------------------------------------

note "mounting the templates folder over sshfs $RUNS times"
start_sshd
(cd "$TEMPLATES_DIR" && find . -type f -print0 | sort -z >"$WORK/site-files")
SSHFS_FILES=$(tr -cd '\0' <"$WORK/site-files" | wc -c)
read_site_files() { (cd "$1" && xargs -0 -a "$WORK/site-files" cat); }
starts=() colds=()
for ((i = 1; i <= RUNS; i++)); do
  mount_sshfs "$TEMPLATES_DIR" "$FIRST_GROUP.group"
  starts+=("$ELAPSED")
  colds+=("$(ms read_site_files "$SSHFS_MNT")")
  ((i == RUNS)) || unmount_sshfs
done
R[sshfs,start]=$(median "${starts[@]}")
R[sshfs,read_cold]=$(median "${colds[@]}")
R[sshfs,ls_warm]=$(warm list_tree "$SSHFS_MNT")
R[sshfs,read_warm]=$(warm read_site_files "$SSHFS_MNT")

# --- edit to live, three ways in turn ----------------------------------------------------------

ways=(cp sshfs)
targets=("cp:$FIRST_GROUP/$CP_PAGE=$CP_TEMPLATE_ID"
  "sshfs:$FIRST_GROUP/$SSHFS_PAGE=$SSHFS_MNT/$FIRST_GROUP.group/$SSHFS_PAGE.html")
if [ -z "$VOLUME_FAILURE" ]; then
  ways=(volume "${ways[@]}")
  targets=("volume:$FIRST_GROUP/$VOLUME_PAGE=$VOLUME/$FIRST_GROUP/$VOLUME_PAGE.php" "${targets[@]}")
fi
note "editing templates $EDITS times each way (${ways[*]})"
# PHP's server logs every request it answers: while the three ways edit, the module's
# URLs hear only the helper, so its requests per save are counted there.
PHP_LOG=$WORK/site/php-server.log
# The volume asks the site what changed every 10 seconds meanwhile: those are not the saves'.
module_requests() {
  grep -E '\[[0-9]+\]: (GET|POST) [^ ]*(M=quillet|module=quillet)' "$PHP_LOG" | grep -cv 'P=changes_since' || true
}
REQUESTS_BEFORE=$(module_requests)
REQUEST_LINES_BEFORE=$(wc -l <"$PHP_LOG")
python3 "$ROOT/bench/tools/real_site.py" edit-to-live "$EDITS" "$N_BYTES" "${targets[@]}" >"$WORK/edits.tsv"
if [ -z "$VOLUME_FAILURE" ]; then
  # EDITS rounds and the one not counted.
  R[volume,requests]=$(awk -v n=$(($(module_requests) - REQUESTS_BEFORE)) -v e=$((EDITS + 1)) \
    'BEGIN { printf "%.2f", n / e }')
  # What the volume asked besides its saves (which go as POST), by command.
  OTHERS=$(tail -n "+$((REQUEST_LINES_BEFORE + 1))" "$PHP_LOG" |
    grep -oE '\]: GET [^ ]*(M=quillet|module=quillet)[^ ]*' | grep -v 'P=changes_since' |
    grep -oE 'P=[a-z_]+' | sort | uniq -c | awk '{ printf "%s%s x%s", sep, substr($2, 3), $1; sep = ", " }' ||
    true) # nothing besides its saves: grep finds no line
  [ -z "$OTHERS" ] || note "besides its saves, the volume asked: $OTHERS"
fi
for way in "${ways[@]}"; do
  column() { awk -F '\t' -v w="$way" -v c="$1" '$1 == w { print $c }' "$WORK/edits.tsv"; }
  read -r -a times <<<"$(column 2)"
  read -r -a saves <<<"$(column 3)"
  read -r -a loads <<<"$(column 4)"
  [ ${#times[@]} -eq "$EDITS" ] || fail "no edit times for $way"
  R[$way,edit]=$(median "${times[@]}")
  R[$way,edit_range]=$(min_max "${times[@]}")
  R[$way,save]=$(median "${saves[@]}")
  R[$way,loads]=$(median "${loads[@]}")
done
unmount_sshfs
stop_sshd
unmount_helper

# --- list_all in a session of curl's own -------------------------------------------------------

note "asking for list_all $((LIST_RUNS + 1)) times"
JAR=$WORK/curl.cookies
CURL=(curl -s -A quillet-bench -c "$JAR" -b "$JAR")
curl_login() {
  local token status
  "${CURL[@]}" -o "$WORK/login.html" "$CP_URL?/cp/login"
  # A site whose CSRF protection is off has no token on its forms.
  token=$(grep -o 'name="csrf_token" value="[^"]*"' "$WORK/login.html" | head -n 1 | sed 's/.*value="//;s/"$//' || true)
  # The password goes to curl on its standard input, not on its command line.
  status=$(printf 'username=%s&password=%s&csrf_token=%s' "$HELPER_USER" "$HELPER_PASSWORD" "$token" |
    "${CURL[@]}" -o /dev/null -w '%{http_code} %{redirect_url}' --data-binary @- "$CP_URL?/cp/login/authenticate")
  [[ "$status" == 302\ *cp/homepage* ]] || fail "curl could not log in ($status)"
}
curl_login
# curl_ms URL [OUT]: curl's time_total for one GET, in ms.
curl_ms() {
  "${CURL[@]}" -o "${2:-/dev/null}" -w '%{time_total}' "$1" | awk '{ printf "%.1f", $1 * 1000 }'
}
# Beside it, for scale: the smallest request to the add-on (status), and one page of the
# front end that no edit touched.
PAGE_PATH=index.php/$FIRST_GROUP/$(page 4)
list_times=() status_times=() page_times=()
for ((i = 0; i <= LIST_RUNS; i++)); do
  t=$(curl_ms "$CP_URL?S=0&C=modules&M=quillet&P=list_all" "$WORK/list_all.json")
  s=$(curl_ms "$CP_URL?S=0&C=modules&M=quillet&P=status")
  p=$(curl_ms "$QUILLET_REAL_URL$PAGE_PATH")
  ((i == 0)) || { list_times+=("$t"); status_times+=("$s"); page_times+=("$p"); }
done
LISTED=$(python3 -c '
import json, sys
answer = json.load(open(sys.argv[1]))
print(sum(len(g["templates"]) for g in answer["groups"]) if answer.get("success") else -1)' "$WORK/list_all.json")
[ "$LISTED" -ge $((N_GROUPS * N_TEMPLATES)) ] || fail "list_all answered without the templates ($LISTED)"
R[list_all]=$(median "${list_times[@]}")
R[list_all_range]=$(min_max "${list_times[@]}")
R[status]=$(median "${status_times[@]}")
R[status_range]=$(min_max "${status_times[@]}")
R[page]=$(median "${page_times[@]}")
R[page_range]=$(min_max "${page_times[@]}")
LIST_BYTES=$(stat --format=%s "$WORK/list_all.json")

# --- at scale: a mount, list_all and the change feed, at 1,000 templates and at LARGE ---------

declare -A S
SIZES=()
# peak_mib COMMAND FROM_LINE: the median of PHP's peak memory (MiB) for the add-on's
# COMMAND in the requests logged after line FROM_LINE of the peak log.
peak_mib() {
  awk -F '\t' -v c="P=$1" -v from="$2" 'NR > from && index($1, c) { print $2 / 1048576 }' "$QUILLET_PHP_PEAK_LOG" |
    sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "%.1f", v[int((NR + 1) / 2)]; else print "–" }'
}
log_lines() { wc -l <"$1"; }
requests_since() { # FROM_LINE [add-on]: the requests PHP's server answered after that line
  local lines
  lines=$(tail -n "+$(($1 + 1))" "$PHP_LOG" | grep -E '\[[0-9]+\]: (GET|POST) ')
  if [ "${2:-}" = add-on ]; then
    printf '%s\n' "$lines" | grep -cE '(M=quillet|module=quillet)' || true
  else
    printf '%s\n' "$lines" | grep -c . || true
  fi
}
measure_at_scale() {
  local label=$1 peak_from times=() sizes=() token i t from
  peak_from=$(log_lines "$QUILLET_PHP_PEAK_LOG")
  times=()
  for ((i = 0; i <= LIST_RUNS; i++)); do
    t=$(curl_ms "$CP_URL?S=0&C=modules&M=quillet&P=list_all" "$WORK/list_all.json")
    ((i == 0)) || times+=("$t")
  done
  S[$label,list_all]=$(median "${times[@]}")
  S[$label,list_kib]=$(($(stat --format=%s "$WORK/list_all.json") / 1024))
  S[$label,list_peak]=$(peak_mib list_all "$peak_from")
  S[$label,templates]=$(python3 -c '
import json, sys
answer = json.load(open(sys.argv[1]))
print(sum(len(g["templates"]) for g in answer["groups"]) if answer.get("success") else -1)' "$WORK/list_all.json")
  [ "${S[$label,templates]}" -gt 0 ] || fail "list_all answered without the templates at $label"
  token=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["token"])' "$WORK/list_all.json")
  # The feed's first answer after list_all may name what was saved in list_all's own
  # second; the idle figure is the next one's, as a volume asks every 10 seconds.
  "${CURL[@]}" -o "$WORK/changes.json" "$CP_URL?S=0&C=modules&M=quillet&P=changes_since&token=$token"
  pause 2
  token=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["token"])' "$WORK/changes.json")
  peak_from=$(log_lines "$QUILLET_PHP_PEAK_LOG")
  times=()
  for ((i = 0; i < LIST_RUNS; i++)); do
    times+=("$(curl_ms "$CP_URL?S=0&C=modules&M=quillet&P=changes_since&token=$token" "$WORK/changes.json")")
  done
  python3 -c '
import json, sys
answer = json.load(open(sys.argv[1]))
sys.exit(0 if answer.get("success") and not set(answer) - {"success", "token", "XID", "ee_version"} else 1)' \
    "$WORK/changes.json" || fail "the idle feed answered more than its token at $label: $(head -c 300 "$WORK/changes.json")"
  S[$label,idle]=$(median "${times[@]}")
  S[$label,idle_bytes]=$(stat --format=%s "$WORK/changes.json")
  S[$label,idle_peak]=$(peak_mib changes_since "$peak_from")
  if [ -z "$VOLUME_FAILURE" ]; then
    from=$(log_lines "$PHP_LOG")
    mount_helper
    S[$label,start]=$ELAPSED
    S[$label,requests]=$(requests_since "$from")
    S[$label,addon_requests]=$(requests_since "$from" add-on)
    unmount_helper
  fi
  SIZES+=("$label")
}
note "at scale: a mount, list_all and the change feed at $LISTED templates"
measure_at_scale small
MORE_GROUPS=$(((LARGE - LISTED + N_TEMPLATES - 1) / N_TEMPLATES))
if ((MORE_GROUPS > 0)); then
  note "writing $((MORE_GROUPS * N_TEMPLATES)) more templates into the site (real_site.py fill)"
  python3 "$ROOT/bench/tools/real_site.py" fill "$MORE_GROUPS" "$N_TEMPLATES" "$N_BYTES" "$WORK/large.tsv"
  note "at scale: the same at about $LARGE templates"
  measure_at_scale large
fi

stop_site

# --- the table -------------------------------------------------------------------------------

for key in start ls_warm read_cold read_warm edit edit_range save loads requests; do
  R[volume,$key]=${R[volume,$key]:-–}
done
# A ratio, or "-" for a figure not measured.
vs() { if [[ "$1" =~ ^[0-9.]+$ ]]; then ratio "$1" "$2"; else echo -; fi; }
VOLUME_CP=$(vs "${R[volume,edit]}" "${R[cp,edit]}")
VOLUME_SSHFS=$(vs "${R[volume,edit]}" "${R[sshfs,edit]}")
met() { awk -v v="$1" -v limit="$2" 'BEGIN { print v == "-" ? "not measured" : (v + 0 <= limit + 0) ? "yes" : "no" }'; }
LIST_MET=$(awk -v v="${R[list_all]}" 'BEGIN { print (v + 0 < 1000) ? "yes" : "no" }')

echo "ExpressionEngine $QUILLET_REAL_EE_VERSION on 127.0.0.1 (PHP's built-in server, MariaDB):" \
  "$N_GROUPS groups x $N_TEMPLATES templates of about $N_BYTES bytes, made in $GENERATE_S s." \
  "Times in ms, medians (of $RUNS mounts or warm runs, $EDITS edits, $LIST_RUNS list_all);" \
  "${VOLUME_NOTE:+$VOLUME_NOTE }the templates folder over sshfs $SSHFS_FILES files."
[ -z "$VOLUME_FAILURE" ] || echo "$VOLUME_FAILURE"
echo
echo "| figure | Quillet volume | sshfs | control panel | volume / sshfs | volume / control panel | target | met |"
echo "|---|--:|--:|--:|--:|--:|---|---|"
row() { # label, volume, sshfs, control panel, volume / sshfs, volume / control panel, target, met
  printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$@"
}
row "start to mounted (login, list_all)" "${R[volume,start]}" "${R[sshfs,start]}" "" \
  "$(vs "${R[volume,start]}" "${R[sshfs,start]}")" "" "" ""
for key in "ls -lR, warm:ls_warm" "read every file, cold (first after mount):read_cold" \
  "read every file, warm:read_warm"; do
  label=${key%%:*} key=${key##*:}
  row "$label" "${R[volume,$key]}" "${R[sshfs,$key]}" "" "$(vs "${R[volume,$key]}" "${R[sshfs,$key]}")" "" "" ""
done
row "edit to live" "${R[volume,edit]}" "${R[sshfs,edit]}" "${R[cp,edit]}" "$VOLUME_SSHFS" "$VOLUME_CP" \
  "volume ≤ sshfs; volume ≤ 0.5 × control panel" "$(met "$VOLUME_SSHFS" 1); $(met "$VOLUME_CP" 0.5)"
row "edit to live, fastest–slowest" "${R[volume,edit_range]}" "${R[sshfs,edit_range]}" \
  "${R[cp,edit_range]}" "" "" "" ""
row "edit: the save itself (file closed, form posted)" "${R[volume,save]}" "${R[sshfs,save]}" \
  "${R[cp,save]}" "$(vs "${R[volume,save]}" "${R[sshfs,save]}")" "$(vs "${R[volume,save]}" "${R[cp,save]}")" "" ""
row "edit: page loads until live" "${R[volume,loads]}" "${R[sshfs,loads]}" "${R[cp,loads]}" "" "" "" ""
row "edit: module requests per save" "${R[volume,requests]}" "" "" "" "" "1" \
  "$(awk -v v="${R[volume,requests]}" 'BEGIN { print v == "–" ? "not measured" : (v + 0 <= 1) ? "yes" : "no" }')"
row "list_all, curl time_total ($LISTED templates, $((LIST_BYTES / 1024)) KiB)" \
  "${R[list_all]} (${R[list_all_range]})" "" "" "" "" "< 1000" "$LIST_MET"
row "for scale: the add-on's status, curl time_total" "${R[status]} (${R[status_range]})" "" "" "" "" "" ""
row "for scale: one front-end page ($PAGE_PATH), curl" "${R[page]} (${R[page_range]})" "" "" "" "" "" ""

echo
echo "At scale (PHP's memory_limit 128 MB; times in ms, medians of $LIST_RUNS):"
echo
echo "| templates | start to mounted | requests of a mount (the add-on's) | list_all | list_all answer | list_all PHP peak | changes_since, idle | idle answer | idle PHP peak |"
echo "|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
for size in "${SIZES[@]}"; do
  printf '| %s | %s | %s (%s) | %s | %s KiB | %s MiB | %s | %s bytes | %s MiB |\n' "${S[$size,templates]}" \
    "${S[$size,start]:-–}" "${S[$size,requests]:-–}" "${S[$size,addon_requests]:-–}" "${S[$size,list_all]}" \
    "${S[$size,list_kib]}" "${S[$size,list_peak]}" "${S[$size,idle]}" "${S[$size,idle_bytes]}" "${S[$size,idle_peak]}"
done
[ -z "$VOLUME_FAILURE" ] || exit 1
