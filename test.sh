#!/usr/bin/env bash
# Builds everything and runs every test: the engine tests also under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of each
# fuzz target.
# --quick: only the engine tests (in build/, without sanitizers), the front
# end's unit tests and its lint; for day-to-day work, a few minutes.
set -uo pipefail
top=$(cd "$(dirname "$0")" && pwd)
quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
"$top/tools/setup.sh" || exit 1
jobs=$(nproc)
status=0

if [ $quick = 1 ]; then
  cmake -S "$top" -B "$top/build" -G Ninja >/dev/null &&
    cmake --build "$top/build" -j "$jobs" --target engine_tests || exit 1
  echo "== engine tests, front-end unit tests and lint"
  ctest --test-dir "$top/build" --output-on-failure -j "$jobs" -L '^(engine|web)$' || status=1
  exit $status
fi

cmake -S "$top" -B "$top/build-asan" -G Ninja -DQUOR_SANITIZE=ON -DQUOR_ENGINE_ONLY=ON >/dev/null &&
  cmake --build "$top/build-asan" -j "$jobs" || exit 1
cmake -S "$top" -B "$top/build" -G Ninja >/dev/null &&
  cmake --build "$top/build" -j "$jobs" || exit 1

echo "== engine tests under ASan and UBSan"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$top/build-asan" --output-on-failure -j "$jobs" || status=1
echo "== all tests"
ctest --test-dir "$top/build" --output-on-failure -j "$jobs" || status=1
echo "== fuzz targets, 12 seconds each"
"$top/tests/fuzz/run.sh" 12 || status=1
exit $status
