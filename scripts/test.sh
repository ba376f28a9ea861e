#!/usr/bin/env bash
# Builds everything and runs every test: the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, each test with a private D-Bus session bus, then the Debian
# package built from the release tree, installed and removed again, then the fuzz targets
# for a bounded time each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-layers.sh
# Warnings are errors here, so that none lands.
export QUILLET_WERROR=ON
scripts/build.sh sanitize
# The memory test measures the helper without sanitizers: the release tree's.
scripts/build.sh release quillet-fuse-helper
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Each test runs inside a private D-Bus session bus of its own (see tests/CMakeLists.txt).
ctest --test-dir build-sanitize --output-on-failure -j2 --timeout 600
# The package, from the release tree (its programs are built there).
tests/install/package-test.sh
scripts/fuzz.sh
