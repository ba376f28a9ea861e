#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the demo need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  libfuse3-dev fuse3 libcurl4-openssl-dev libxml2-dev libicu-dev nlohmann-json3-dev libsimdjson-dev
  qt6-base-dev libsecret-1-dev libcpp-httplib-dev
  # the programs' German and French texts: lupdate and lrelease (and their CMake functions),
  # and Qt's own translations, which the programs load beside theirs
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus dbus-x11 gnome-keyring xvfb xauth curl
  # lookwell's file-manager entries: checked with desktop-file-validate and started with
  # gio launch in the tests, and the desktop told of them with update-desktop-database;
  # its images are drawn as SVG and rendered with rsvg-convert in DejaVu fonts; the entries
  # are read back as GLib reads them (GKeyFile, through python3-gi)
  desktop-file-utils librsvg2-bin fonts-dejavu-core python3-gi gir1.2-glib-2.0
  # the site manager's tests: a headless browser for the login page, and the AppStream
  # check of the install
  chromium appstream
  # the Debian package (scripts/package.sh) and its test: the libraries it depends on,
  # its manual pages, lintian
  dpkg-dev help2man lintian
  # the editors and tools whose saves the helper tests drive through a mount
  vim nano tmux emacs-nox rsync libglib2.0-bin perl python3 git
  # the benchmark's comparison: sshfs served by a loopback sshd
  sshfs openssh-server
  # scripts/real-site.sh: a real ExpressionEngine site served by PHP's built-in server on a
  # MariaDB server of its own
  php-cli php-mysql php-gd php-curl php-mbstring php-xml php-zip php-intl php-bcmath
  mariadb-server mariadb-client
  # ExpressionEngine 7's third-party libraries, left out of its source archive; the site's
  # autoloader finds them under their own names (scripts/real-site/vendor-build-autoload.php)
  php-league-flysystem php-league-mime-type-detection php-vlucas-phpdotenv php-phpoption
  php-graham-campbell-result-type
  # and those of its two-factor login, which the tests of a member with a code use
  php-bacon-qr-code php-dasprid-enum php-constant-time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
