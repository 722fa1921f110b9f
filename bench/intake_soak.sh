#!/usr/bin/env bash
# Soak of VLManager's intake: the test that kills VLManager at random moments while writers
# finish recordings, run again and again, with as many kills a run as asked (the suite runs
# 200), optionally beside a CPU and disk load. It stops at the first failure and keeps that
# run's install root and output; every run must pass.
#   bench/intake_soak.sh [--build build/asan] [--runs 20] [--kills 200] [--load]
# --load runs stress-ng (8 CPU hogs, 2 disk writers) for the whole soak.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/asan
runs=20
kills=200
load=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --kills) kills=$2; shift 2 ;;
    --load) load=1; shift ;;
    *) echo "usage: $0 [--build dir] [--runs n] [--kills n] [--load]" >&2; exit 2 ;;
  esac
done
tests=$build/testbin/vocalon_manager_tests
[ -x "$tests" ] || { echo "no $tests: build with -DVOCALON_TESTS=ON first" >&2; exit 2; }

work=$(mktemp -d /tmp/vocalon-soak-XXXXXX)
stress=""
cleanup() {
  [ -n "$stress" ] && kill "$stress" 2>/dev/null && wait "$stress" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM
if [ "$load" = 1 ]; then
  command -v stress-ng >/dev/null || { echo "--load needs stress-ng (scripts/install-deps)" >&2; exit 2; }
  stress-ng --cpu 8 --hdd 2 --hdd-bytes 256M --temp-path "$work" --quiet &
  stress=$!
fi

echo "soak: $runs runs of $kills kills, load $([ "$load" = 1 ] && echo on || echo off), in $work"
for run in $(seq 1 "$runs"); do
  dir=$work/run$run
  mkdir -p "$dir"
  start=$SECONDS
  if TMPDIR=$dir VOCALON_KEEP_ROOT=1 VOCALON_KILLS=$kills \
     ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$tests" --gtest_filter=ManagerEndToEnd.KilledAtRandomMomentsEveryRecordingEndsStoredOnce \
              --gtest_output="xml:$dir/result.xml" >"$dir/output.txt" 2>&1; then
    property() { sed -n "s/.*name=\"$1\" value=\"\([0-9]*\)\".*/\1/p" "$dir/result.xml"; }
    echo "run $run: passed in $((SECONDS - start)) s, $(property interrupted_intakes) intakes cut short and" \
         "finished, the notice ring full $(property notice_ring_full) times (reader's longest wait" \
         "$(property reader_longest_wait_ms) ms)"
    rm -rf "$dir"
  else
    echo "run $run: FAILED; output and install root kept in $dir"
    tail -40 "$dir/output.txt"
    exit 1
  fi
done
echo "soak: all $runs runs passed"
rmdir "$work" 2>/dev/null || true
