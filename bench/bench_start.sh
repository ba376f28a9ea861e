# The start every benchmark script shares, sourced first with the tools it needs:
#   BENCH_TOOLS="curl python3" source "$(dirname "$0")/bench_start.sh"
# Stops on any error, moves to the repository (ROOT, with its release programs in BIN),
# gives the run a private session bus (the helper reports to one) by starting the script
# again inside one, and stops with a hint when one of BENCH_TOOLS is missing.
set -euo pipefail
BENCH_SCRIPT=$(realpath "$0")
cd "$(dirname "$BENCH_SCRIPT")/.."
ROOT=$PWD
BIN=$ROOT/build/bin
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${QUILLET_BENCH_BUS:-}" ]; then
  exec env QUILLET_BENCH_BUS=1 dbus-run-session -- "$BENCH_SCRIPT" "$@"
fi
for tool in ${BENCH_TOOLS:-}; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 2; }
done
