#!/usr/bin/env bash
# Builds CSV Quor and starts it with the CSV files named on the command line.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/tools/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja >/dev/null
cmake --build "$top/build"
exec "$top/build/src/main/csv-quor" "$@"
