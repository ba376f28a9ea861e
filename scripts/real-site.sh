#!/usr/bin/env bash
# Starts a real ExpressionEngine site on 127.0.0.1 with the Quillet add-on installed, for
# trying the client against EE itself and for tests that need more than the devsite:
#
#   scripts/real-site.sh [--ee 7|6] [--port N] [--workdir DIR]
#
# EE 7.5.1 (default) or 6.4.17 is unpacked from its archive in shared/expressionengine
# into a work folder, served by PHP's built-in server on 127.0.0.1:PORT (default: a free
# port) and installed with its default theme, templates saved as files. A MariaDB server
# of its own keeps its data and socket in the work folder. Two members can log in to the
# control panel: the administrator, and an editor whose role reaches the Template
# Manager but may create, edit and delete templates only in some template groups; and
# members of narrower roles for the tests of what each may read (see add_member below).
#
# The logins are printed and written to WORKDIR/site.env as KEY='value' lines (see
# write_site_env below); then the line "real-site: ready" is printed. The script stays in
# the foreground until Ctrl-C or SIGTERM, then stops the PHP server, its workers and
# MariaDB, and removes the work folder unless it was given with --workdir.
#
# Environment (all optional):
#   QUILLET_REAL_ADMIN_USER / QUILLET_REAL_ADMIN_PASSWORD    default admin / random
#   QUILLET_REAL_EDITOR_USER / QUILLET_REAL_EDITOR_PASSWORD  default editor / random
#   QUILLET_REAL_EDITOR_GROUPS  template groups the editor may edit (default "about contact")
#   QUILLET_REAL_ADDON_ZIP      the add-on's download to install, as a site owner unpacks
#                               it onto the site (default: the zip scripts/package.sh --addon
#                               makes of addon/quillet, in the work folder)
#   QUILLET_EE_ARCHIVES         the folder of the EE archives (default ../shared/expressionengine)
#   QUILLET_REAL_PHP_ARGS       more options for PHP's server, e.g. "-d memory_limit=256M"
#                               (the benchmarks' -d auto_prepend_file=... that logs memory)
# shellcheck disable=SC2317 # the stopping functions are reached through the EXIT trap
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
helpers="$root/scripts/real-site"

usage() {
  echo "usage: scripts/real-site.sh [--ee 7|6] [--port N] [--workdir DIR]" >&2
  exit 2
}

ee_major=7
port=""
workdir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --ee) [ $# -ge 2 ] || usage; ee_major=$2; shift 2 ;;
    --port) [ $# -ge 2 ] || usage; port=$2; shift 2 ;;
    --workdir) [ $# -ge 2 ] || usage; workdir=$2; shift 2 ;;
    -h|--help) usage ;;
    *) echo "real-site: unknown argument $1" >&2; usage ;;
  esac
done
case "$ee_major" in
  7) ee_version=7.5.1 ;;
  6) ee_version=6.4.17 ;;
  *) echo "real-site: --ee takes 7 or 6" >&2; exit 2 ;;
esac
if [ -n "$port" ] && ! [[ "$port" =~ ^[0-9]+$ && "$port" -ge 1 && "$port" -le 65535 ]]; then
  echo "real-site: --port takes a port number" >&2
  exit 2
fi

archives=${QUILLET_EE_ARCHIVES:-$root/../shared/expressionengine}
archive="$archives/expressionengine-$ee_version.tar.xz"
[ -f "$archive" ] || { echo "real-site: $archive is missing" >&2; exit 1; }
addon_zip=${QUILLET_REAL_ADDON_ZIP:-}

log() { echo "real-site: $* ($((SECONDS - start_time)) s)"; }
fail() { echo "real-site: $*" >&2; exit 1; }

start_time=$SECONDS
"$root/scripts/install-deps.sh"

# --- The work folder, and everything started in it, is undone on any exit. ---

made_workdir=""
if [ -z "$workdir" ]; then
  workdir=$(mktemp -d "${TMPDIR:-/tmp}/quillet-real-site.XXXXXX")
  made_workdir=1
else
  mkdir -p "$workdir"
  [ -z "$(ls -A "$workdir")" ] || fail "the work folder $workdir is not empty"
  workdir=$(cd "$workdir" && pwd)
fi

db_pid=""
php_pid=""

running() {  # running PID: the process exists and has not ended (a zombie has)
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ "$state" != Z* ]]
}
stop_php() {
  # The workers are the master's children in its process group (started with setsid). On
  # SIGINT each finishes serving and the master reaps its workers before it exits; SIGTERM
  # would leave the workers running, or as zombies once the master is gone.
  [ -n "$php_pid" ] || return 0
  kill -INT -- "-$php_pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    running "$php_pid" || break
    sleep 0.1
  done
  running "$php_pid" && kill -KILL -- "-$php_pid" 2>/dev/null
  wait "$php_pid" 2>/dev/null || true
  php_pid=""
}
stop_db() {
  # SIGTERM is MariaDB's orderly shutdown; it ends within a few seconds.
  [ -n "$db_pid" ] || return 0
  kill -TERM "$db_pid" 2>/dev/null || true
  for _ in $(seq 1 300); do
    running "$db_pid" || break
    sleep 0.1
  done
  running "$db_pid" && kill -KILL "$db_pid" 2>/dev/null
  wait "$db_pid" 2>/dev/null || true
  db_pid=""
}
cleanup() {
  trap '' INT TERM
  stop_php
  stop_db
  if [ -n "$made_workdir" ]; then
    rm -rf "$workdir"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

free_port() {
  # shellcheck disable=SC2016 # PHP's variables
  php -r '$s = stream_socket_server("tcp://127.0.0.1:0"); $n = stream_socket_get_name($s, false); echo substr($n, strrpos($n, ":") + 1);'
}

random_password() {
  # 16 letters and digits with at least one of each kind, for EE's password rules.
  local p
  while :; do
    p=$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
    [[ ${#p} -eq 16 && "$p" =~ [a-z] && "$p" =~ [A-Z] && "$p" =~ [0-9] ]] && break
  done
  printf '%s\n' "$p"
}

admin_user=${QUILLET_REAL_ADMIN_USER:-admin}
admin_password=${QUILLET_REAL_ADMIN_PASSWORD:-$(random_password)}
editor_user=${QUILLET_REAL_EDITOR_USER:-editor}
editor_password=${QUILLET_REAL_EDITOR_PASSWORD:-$(random_password)}
read -r -a editor_groups <<<"${QUILLET_REAL_EDITOR_GROUPS:-about contact}"
[ ${#editor_groups[@]} -gt 0 ] || fail "QUILLET_REAL_EDITOR_GROUPS names no template group"

# --- MariaDB of our own: data, socket and logs in the work folder, on 127.0.0.1 only. ---

db_dir="$workdir/mariadb"
db_socket="$db_dir/mysqld.sock"
db_name=ee
db_user=ee
db_password=$(random_password)
# A Unix socket's path is limited to 107 bytes.
[ ${#db_socket} -lt 100 ] || fail "the work folder's path is too long for MariaDB's socket; give a shorter --workdir"
mkdir -p "$db_dir"
# MariaDB runs as the user that starts it; as root (as in CI) it has to be told so.
db_user_args=()
[ "$(id -u)" -ne 0 ] || db_user_args=(--user=root)

mariadb-install-db --no-defaults --datadir="$db_dir/data" "${db_user_args[@]}" \
  --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
  >"$db_dir/install.log" 2>&1 || { cat "$db_dir/install.log" >&2; fail "mariadb-install-db failed"; }

for _ in 1 2 3; do
  db_port=$(free_port)
  # In a session of its own: Ctrl-C in the terminal reaches only this script, which
  # stops the server in order. A throwaway site needs no durability: commits are not
  # flushed one by one, which makes EE's install several seconds faster.
  setsid mariadbd --no-defaults --datadir="$db_dir/data" --socket="$db_socket" \
    --pid-file="$db_dir/mysqld.pid" --log-error="$db_dir/error.log" "${db_user_args[@]}" \
    --bind-address=127.0.0.1 --port="$db_port" --skip-name-resolve \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 \
    --innodb-buffer-pool-load-at-startup=0 --innodb-buffer-pool-dump-at-shutdown=0 \
    </dev/null >/dev/null 2>&1 &
  db_pid=$!
  for _ in $(seq 1 300); do
    running "$db_pid" || break
    mariadb-admin --no-defaults --socket="$db_socket" -uroot ping >/dev/null 2>&1 && break
    sleep 0.1
  done
  if running "$db_pid"; then
    break
  fi
  # Most likely another program took the port first: try another.
  wait "$db_pid" 2>/dev/null || true
  db_pid=""
done
[ -n "$db_pid" ] || { tail -n 20 "$db_dir/error.log" >&2; fail "MariaDB did not start"; }
mariadb-admin --no-defaults --socket="$db_socket" -uroot ping >/dev/null 2>&1 \
  || { tail -n 20 "$db_dir/error.log" >&2; fail "MariaDB does not answer"; }

db_sql() { mariadb --no-defaults --socket="$db_socket" -uroot --batch --skip-column-names "$@"; }
db_sql <<SQL
CREATE DATABASE $db_name CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER '$db_user'@'127.0.0.1' IDENTIFIED BY '$db_password';
CREATE USER '$db_user'@'localhost' IDENTIFIED BY '$db_password';
GRANT ALL ON $db_name.* TO '$db_user'@'127.0.0.1';
GRANT ALL ON $db_name.* TO '$db_user'@'localhost';
SQL
log "MariaDB $db_socket (127.0.0.1:$db_port)"

# --- ExpressionEngine, unpacked from its archive and put in install mode. ---

site_dir="$workdir/site"
tar -xJf "$archive" -C "$workdir"
mv "$workdir/expressionengine-$ee_version" "$site_dir"
if [ "$ee_major" = 7 ]; then
  # 7.x's release build bundles its libraries at this path and the archive has none;
  # ours finds Debian's (see the file).
  mkdir -p "$site_dir/system/ee/vendor-build"
  cp "$helpers/vendor-build-autoload.php" "$site_dir/system/ee/vendor-build/autoload.php"
fi
set_install_mode() {
  # 7.x reads .env.php as a dotenv file; 6.x includes it as PHP.
  if [ "$ee_major" = 7 ]; then
    printf 'EE_INSTALL_MODE=%s\n' "$1" >"$site_dir/.env.php"
  else
    printf "<?php\nputenv('EE_INSTALL_MODE=%s');\n" "$1" >"$site_dir/.env.php"
  fi
}
set_install_mode TRUE
# The installer writes its settings into an empty config.php.
: >"$site_dir/system/user/config/config.php"

# --- PHP's built-in server, in a session of its own like MariaDB (stop_php stops it). ---

port_given=$port
for _ in 1 2 3; do
  [ -n "$port_given" ] || port=$(free_port)
  # opcache looks at a changed file only every 2 s by default; a test that changes the
  # site's config.php expects the next request to see it.
  # Memory as Debian's PHP-FPM has it; post_max_size stays the command line's 8M.
  # shellcheck disable=SC2086 # QUILLET_REAL_PHP_ARGS is a list of options
  PHP_CLI_SERVER_WORKERS=4 setsid php -d opcache.revalidate_freq=0 -d memory_limit=128M \
    ${QUILLET_REAL_PHP_ARGS:-} \
    -S "127.0.0.1:$port" -t "$site_dir" \
    </dev/null >"$workdir/php-server.log" 2>&1 &
  php_pid=$!
  # It says so once it listens (a port in use makes it exit instead).
  for _ in $(seq 1 100); do
    running "$php_pid" || break
    grep -qF "(http://127.0.0.1:$port) started" "$workdir/php-server.log" && break
    sleep 0.1
  done
  if running "$php_pid"; then
    break
  fi
  wait "$php_pid" 2>/dev/null || true
  php_pid=""
  [ -z "$port_given" ] || break
done
[ -n "$php_pid" ] || { cat "$workdir/php-server.log" >&2; fail "PHP's server did not start on 127.0.0.1:$port"; }
site_url="http://127.0.0.1:$port"
cp_url="$site_url/admin.php"

# --- Install EE as its wizard's form would: one POST, no CSRF field on it. ---

curl_ua="quillet-real-site"
status=$(curl -s -A "$curl_ua" -o "$workdir/install.html" -w '%{http_code} %{redirect_url}' \
  "$cp_url?C=wizard&M=do_install&language=english" \
  --data-urlencode "db_hostname=127.0.0.1:$db_port" \
  --data-urlencode "db_name=$db_name" \
  --data-urlencode "db_username=$db_user" \
  --data-urlencode "db_password=$db_password" \
  --data-urlencode "db_prefix=exp" \
  --data-urlencode "install_default_theme=y" \
  --data-urlencode "email_address=$admin_user@example.com" \
  --data-urlencode "username=$admin_user" \
  --data-urlencode "password=$admin_password" \
  --data-urlencode "license_agreement=y")
if ! [[ "$status" == 302\ *cp/login* ]]; then
  sed -e 's/<[^>]*>//g' "$workdir/install.html" | grep -v '^[[:space:]]*$' | head -n 20 >&2
  fail "EE's installer answered $status"
fi
set_install_mode FALSE
grep -q "save_tmpl_files'\] = 'y'" "$site_dir/system/user/config/config.php" \
  || fail "EE's config.php does not save templates as files"
log "ExpressionEngine $ee_version installed at $site_dir"

# --- The control panel, driven as a browser would: one cookie jar per member, a constant
#     User-Agent (EE binds sessions to it), forms posted with every field on the page. ---

csrf_of() { grep -o 'name="csrf_token" value="[^"]*"' "$1" | head -n 1 | sed 's/.*value="//;s/"$//'; }

cp_login() {  # cp_login JAR USER PASSWORD: fails unless EE lets the member in
  local jar=$1 page="$workdir/login.html" token status
  rm -f "$jar"
  curl -s -A "$curl_ua" -c "$jar" -b "$jar" -o "$page" "$cp_url?/cp/login"
  token=$(csrf_of "$page")
  [ -n "$token" ] || fail "the login page has no csrf_token"
  status=$(curl -s -A "$curl_ua" -c "$jar" -b "$jar" -o /dev/null -w '%{http_code} %{redirect_url}' \
    "$cp_url?/cp/login/authenticate" --data-urlencode "username=$2" \
    --data-urlencode "password=$3" --data-urlencode "csrf_token=$token")
  [[ "$status" == 302\ *cp/homepage* ]] || fail "$2 could not log in to the control panel ($status)"
}
cp_get() {  # cp_get JAR PATH OUT
  curl -s -A "$curl_ua" -c "$1" -b "$1" -o "$3" "$cp_url?/cp/$2"
}
cp_post() {  # cp_post JAR PATH BODY-FILE: prints the status and where it redirects
  curl -s -A "$curl_ua" -c "$1" -b "$1" -o "$workdir/post.html" -w '%{http_code} %{redirect_url}' \
    -H 'Content-Type: application/x-www-form-urlencoded' --data-binary "@$3" "$cp_url?/cp/$2"
}
post_failed() {  # post_failed WHAT STATUS
  sed -e 's/<[^>]*>//g' "$workdir/post.html" | grep -v '^[[:space:]]*$' | grep -iv 'font-face' | head -n 20 >&2
  fail "$1: EE answered $2"
}

admin_jar="$workdir/admin.cookies"
cp_login "$admin_jar" "$admin_user" "$admin_password"

# --- The add-on. ---

# Installed from its download as a site owner installs it: the zip that scripts/package.sh
# makes (and the Debian package carries) unpacked onto the site's top folder, then
# installed as the Add-Ons page does.
addon_installed=""
if [ -z "$addon_zip" ] && [ -f "$root/addon/quillet/addon.setup.php" ]; then
  addon_zip=$("$root/scripts/package.sh" --addon "$workdir/addon") || fail "scripts/package.sh made no add-on zip"
fi
if [ -n "$addon_zip" ] && [ -f "$addon_zip" ]; then
  addon_zip=$(realpath "$addon_zip")
  python3 -m zipfile -e "$addon_zip" "$site_dir" || fail "the add-on's zip $addon_zip could not be unpacked"
  [ -f "$site_dir/system/user/addons/quillet/addon.setup.php" ] \
    || fail "the add-on's zip $addon_zip has no system/user/addons/quillet/addon.setup.php"
  if [ "$ee_major" = 7 ]; then
    php "$site_dir/system/ee/eecli.php" addons:install -a quillet >"$workdir/addon-install.log" 2>&1 \
      || { cat "$workdir/addon-install.log" >&2; fail "installing the add-on failed"; }
  else
    # 6.x's command line cannot install add-ons; its Add-Ons page posts this.
    cp_get "$admin_jar" addons "$workdir/addons.html"
    printf 'csrf_token=%s' "$(csrf_of "$workdir/addons.html")" >"$workdir/body"
    status=$(cp_post "$admin_jar" addons/install/quillet "$workdir/body")
    [[ "$status" == 302\ * ]] || post_failed "installing the add-on" "$status"
  fi
  # EE keeps an installed add-on's module or extension in these tables.
  installed=$(db_sql "$db_name" -e "SELECT (SELECT COUNT(*) FROM exp_modules WHERE LOWER(module_name) = 'quillet')
    + (SELECT COUNT(*) FROM exp_extensions WHERE LOWER(class) = 'quillet_ext')")
  if [ "$installed" = 0 ]; then
    cat "$workdir/addon-install.log" >&2 2>/dev/null || true
    fail "the add-on is not installed after installing it"
  fi
  addon_installed=1
  log "add-on installed from $addon_zip"
else
  echo "real-site: WARNING: no add-on zip${addon_zip:+ at $addon_zip}; the site runs without the add-on" >&2
  addon_zip=""
fi

# --- The members besides the administrator, each with a role of its own made in the
#     control panel's role form (every field on the page, ours replacing its values). ---

cp_get "$admin_jar" members/roles/create "$workdir/role.html"
php "$helpers/form.php" choices template_group_access <"$workdir/role.html" >"$workdir/role-groups.tsv"

group_id_of() {  # group_id_of NAME: the template group's id in the role form's choices
  # Lines are VALUE<TAB>LABEL: the group itself (template_group_ID) and its rights
  # (can_*_templates_template_group_id_ID) labelled GROUP/right.
  local id
  id=$(awk -F '\t' -v g="$1" '$2 == g { sub(/^template_group_/, "", $1); print $1 }' "$workdir/role-groups.tsv")
  [ -n "$id" ] || fail "the default theme has no template group \"$1\""
  printf '%s\n' "$id"
}

make_role() {  # make_role NAME SHORT_NAME FIELD=VALUE...: prints the new role's id
  local name=$1 short=$2 status
  shift 2
  php "$helpers/form.php" body members/roles/create "name=$name" "short_name=$short" "$@" \
    <"$workdir/role.html" >"$workdir/body"
  status=$(cp_post "$admin_jar" members/roles/create "$workdir/body")
  [[ "$status" =~ ^302\ .*members/roles/edit/([0-9]+) ]] || post_failed "creating the role $name" "$status"
  printf '%s\n' "${BASH_REMATCH[1]}"
}

make_member() {  # make_member USER PASSWORD ROLE_ID
  local status
  cp_get "$admin_jar" members/create "$workdir/member.html"
  php "$helpers/form.php" body members/create \
    "username=$1" "email=$1@example.com" "password=$2" "confirm_password=$2" \
    "role_id=$3" "verify_password=$admin_password" <"$workdir/member.html" >"$workdir/body"
  status=$(cp_post "$admin_jar" members/create "$workdir/body")
  [[ "$status" == 302\ *members/profile* ]] || post_failed "creating the member $1" "$status"
}

# The editor: a role that reaches the Template Manager and may create, edit and delete
# templates in some groups only.
editor_fields=("can_access_cp=y" "can_access_design=y")
for group in "${editor_groups[@]}"; do
  id=$(group_id_of "$group")
  editor_fields+=(
    "template_group_access[]=template_group_$id"
    "template_group_access[]=can_create_templates_template_group_id_$id"
    "template_group_access[]=can_edit_templates_template_group_id_$id"
    "template_group_access[]=can_delete_templates_template_group_id_$id"
  )
done
role_id=$(make_role "Template editors" template_editors "${editor_fields[@]}")
make_member "$editor_user" "$editor_password" "$role_id"
cp_login "$workdir/editor.cookies" "$editor_user" "$editor_password"
log "editor \"$editor_user\" may edit the template groups: ${editor_groups[*]}"

# Members whose roles the add-on must hold to exactly what the control panel gives them,
# named by what their role may do (QUILLET_REAL_MEMBERS: "NAME:PASSWORD ..."):
#   viewer           the Template Manager, the first of the editor's groups assigned, no
#                    right in it
#   outsider         the control panel, not the Template Manager
#   partial_editor   the Template Manager, and every right on snippets and variables
#   partial_creator  the Template Manager, and only the right to create them
#   mfa_admin        a Super Admin, whose two-factor login the tests switch on and off
first_group=$(group_id_of "${editor_groups[0]}")
members=()
add_member() {  # add_member USER ROLE_ID
  local password
  password=$(random_password)
  make_member "$1" "$password" "$2"
  members+=("$1:$password")
}
add_member viewer "$(make_role "Template viewers" template_viewers can_access_cp=y can_access_design=y \
  "template_group_access[]=template_group_$first_group")"
add_member outsider "$(make_role "Members without design" members_without_design can_access_cp=y)"
partial_rights=()
for right in create edit delete; do
  partial_rights+=("template_partials[]=can_${right}_template_partials"
    "template_variables[]=can_${right}_template_variables")
done
add_member partial_editor "$(make_role "Partial editors" partial_editors can_access_cp=y \
  can_access_design=y "${partial_rights[@]}")"
add_member partial_creator "$(make_role "Partial creators" partial_creators can_access_cp=y \
  can_access_design=y "template_partials[]=can_create_template_partials" \
  "template_variables[]=can_create_template_variables")"
add_member mfa_admin 1
log "members for the access tests: ${members[*]%%:*}"

# --- The front end answers with the default theme's home page. ---

status=$(curl -s -A "$curl_ua" -o "$workdir/home.html" -w '%{http_code}' "$site_url/index.php" || true)
[ "$status" = 200 ] || fail "the site's home page answered $status"
grep -q 'class="row content home pad"' "$workdir/home.html" \
  || fail "the site's home page is not the default theme's"

rm -f "$workdir"/*.html "$workdir/body" "$workdir"/*.cookies "$workdir/role-groups.tsv"

write_site_env() {
  # KEY='value' lines a shell can source; no value holds a single quote.
  local q="'"
  {
    echo "QUILLET_REAL_URL=$q$site_url/$q"
    echo "QUILLET_REAL_CP_URL=$q$cp_url$q"
    echo "QUILLET_REAL_ADMIN_USER=$q$admin_user$q"
    echo "QUILLET_REAL_ADMIN_PASSWORD=$q$admin_password$q"
    echo "QUILLET_REAL_EDITOR_USER=$q$editor_user$q"
    echo "QUILLET_REAL_EDITOR_PASSWORD=$q$editor_password$q"
    echo "QUILLET_REAL_EDITOR_GROUPS=$q${editor_groups[*]}$q"
    echo "QUILLET_REAL_EE_VERSION=$q$ee_version$q"
    echo "QUILLET_REAL_SITE_DIR=$q$site_dir$q"
    echo "QUILLET_REAL_DB_SOCKET=$q$db_socket$q"
    echo "QUILLET_REAL_DB_NAME=$q$db_name$q"
    echo "QUILLET_REAL_ADDON_INSTALLED=$q${addon_installed:+y}$q"
    echo "QUILLET_REAL_ADDON_ZIP=$q$addon_zip$q"
    echo "QUILLET_REAL_MEMBERS=$q${members[*]}$q"
    echo "QUILLET_REAL_PHP_LOG=$q$workdir/php-server.log$q"
  } >"$workdir/site.env.tmp"
  mv "$workdir/site.env.tmp" "$workdir/site.env"
}
for value in "$admin_user" "$admin_password" "$editor_user" "$editor_password" "${editor_groups[@]}" "${members[@]}" "$workdir" "$addon_zip"; do
  [[ "$value" != *"'"* ]] || fail "a login or path holds a single quote"
done
write_site_env

echo
echo "ExpressionEngine $ee_version: $site_url/"
echo "Control panel:  $cp_url"
echo "Administrator:  $admin_user / $admin_password"
echo "Editor:         $editor_user / $editor_password (template groups: ${editor_groups[*]})"
echo "Site folder:    $site_dir"
echo "Settings:       $workdir/site.env"
echo "Set up in $((SECONDS - start_time)) s. Press Ctrl-C to stop the site."
echo "real-site: ready"

# Until Ctrl-C or SIGTERM (the traps end the script and clean up), or until a server dies.
set +e
wait -n "$php_pid" "$db_pid"
set -e
if ! running "$php_pid"; then
  tail -n 20 "$workdir/php-server.log" >&2
  fail "PHP's server stopped"
fi
tail -n 20 "$db_dir/error.log" >&2
fail "MariaDB stopped"
