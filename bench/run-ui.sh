#!/usr/bin/env bash
# Runs a benchmark script of the desktop program (bench/*.mjs) on a display of
# its own: Xvfb, a D-Bus session and openbox, as the end-to-end tests have.
#   bench/run-ui.sh bench/console_bench.mjs [ROWS]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 SCRIPT.mjs [ARGS...]" >&2; exit 2; }
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1280x1024x24" \
  dbus-run-session -- bash -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    node "$@"
    status=$?
    kill $wm 2>/dev/null || true
    exit $status' bash "$@"
