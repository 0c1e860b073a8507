#!/usr/bin/env bash
# Builds the fuzz targets (build-fuzz, clang) and runs each for SECONDS.
#
#   tests/fuzz/run.sh SECONDS [TARGET...]
#
# Targets: import codecs commands export assets (all by default), run one
# after the other. Each starts from its committed seeds (corpus/TARGET) plus
# what earlier runs found (build-fuzz/corpus/TARGET); a fault leaves its input
# in build-fuzz/findings/TARGET and ends the run with status 1.
# QUOR_FUZZ_BUILT=1 skips the build, for several runs side by side on one
# build (each target has a folder of its own).
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
here="$top/tests/fuzz"
build="$top/build-fuzz"
seconds=${1:?usage: run.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(import codecs commands export assets)

if [ "${QUOR_FUZZ_BUILT:-0}" != 1 ]; then
  cmake -S "$top" -B "$build" -G Ninja -DQUOR_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null &&
    cmake --build "$build" -j "${QUOR_FUZZ_JOBS:-4}" >/dev/null || exit 1
fi

# A small quarantine: each input frees what it made, and a freed block that
# stays poisoned for long only makes every later input touch fresh pages.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:quarantine_size_mb=16
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$here/ubsan.supp

status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings"
  extra=()
  [ -f "$here/$t.dict" ] && extra+=(-dict="$here/$t.dict")
  echo "== fuzz_$t for ${seconds}s"
  (cd "$findings" && "$build/tests/fuzz/fuzz_$t" "$corpus" "$here/corpus/$t" \
      -max_total_time="$seconds" -max_len=16384 -timeout=25 -rss_limit_mb=4096 \
      -artifact_prefix="$findings/" -print_final_stats=1 "${extra[@]}" >"$findings/log.txt" 2>&1)
  rc=$?
  grep -E "^#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb" "$findings/log.txt"
  if [ $rc -ne 0 ]; then
    echo "fuzz_$t found a fault (status $rc): see $findings/log.txt"
    grep -E "check failed|ERROR:|runtime error|SUMMARY" "$findings/log.txt" | head -5
    status=1
  fi
done
exit $status
