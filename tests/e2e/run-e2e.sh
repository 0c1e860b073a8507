#!/usr/bin/env bash
# Runs the end-to-end tests against the csv-quor program named by $1.
# QUOR_E2E_FILES (names of test files, e.g. "app.test.mjs sheet_view.test.mjs")
# runs those only.
# Starts what a machine without a display has not: an X server (Xvfb), a
# D-Bus session and a window manager (openbox, which keeps minimum sizes).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: $0 /path/to/csv-quor" >&2; exit 2; }
export QUOR_BINARY=$(realpath "$1")
[ -z "${QUOR_DRAG_SOURCE:-}" ] || export QUOR_DRAG_SOURCE=$(realpath "$QUOR_DRAG_SOURCE")
export QUOR_ARTIFACTS=${QUOR_ARTIFACTS:-$(cd "$here/../.." && pwd)/test-artifacts}
export NO_AT_BRIDGE=1  # no accessibility bus is needed
exec xvfb-run -a -s "-screen 0 1280x1024x24" \
  dbus-run-session -- bash -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    # A hang ends here with the output so far, well before a ctest timeout.
    cd "$1"
    timeout --kill-after=10 1500 node --test --test-concurrency=1 ${QUOR_E2E_FILES:-*.test.mjs}
    status=$?
    kill $wm 2>/dev/null || true
    exit $status' bash "$here"
