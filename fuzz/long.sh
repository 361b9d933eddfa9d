#!/usr/bin/env bash
# The long fuzzing run (not in CI): every libFuzzer target of fuzz/ for a share of a total number
# of executions (or of a time budget), with AddressSanitizer and UBSan, then the inputs that found
# new coverage are merged into the committed corpus (libFuzzer's -merge keeps only those), so that
# the replay tests in CTest carry them from then on. Prints one line per target and the total.
#
# usage: fuzz/long.sh [-n EXECUTIONS] [-t SECONDS] [-j JOBS] [-b BUILD] [-m] [TARGET...]
#   -n  executions in all, shared equally among the targets (default 100000000)
#   -t  instead: seconds per target (libFuzzer's -max_total_time)
#   -j  fuzzing processes per target at once (default 1)
#   -b  the fuzz build folder (default build-fuzz; configured with clang when missing)
#   -m  merge what was found into fuzz/<target>/corpus
#   TARGET  names under fuzz/ (default: every folder with a corpus)
# Exit status 1 when any target found a crash, a leak, a time-out or a broken check; the
# reproducers are left in <build>/fuzz-work/<target>/ (crash-*, leak-*, timeout-*).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
total=100000000
seconds=""
jobs=1
build="$root/build-fuzz"
merge=0
while getopts "n:t:j:b:m" opt; do
  case "$opt" in
    n) total="$OPTARG" ;;
    t) seconds="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    b) build="$OPTARG" ;;
    m) merge=1 ;;
    *) sed -n '7,15p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/fuzz/*/corpus; do targets+=("$(basename "$(dirname "$dir")")"); done
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVARA_FUZZ=ON -DKELVARA_BUILD_UI=OFF -DKELVARA_BUILD_BENCH=OFF \
    -DKELVARA_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
fi
cmake --build "$build" --target "${targets[@]/%/_fuzzer}" >/dev/null

per=$((total / ${#targets[@]}))
sum=0
found=0
for name in "${targets[@]}"; do
  fuzzer="$build/fuzz/$name/${name}_fuzzer"
  work="$build/fuzz-work/$name"
  mkdir -p "$work/corpus"
  limit=(-runs="$per")
  [ -n "$seconds" ] && limit=(-max_total_time="$seconds")
  log="$work/run.log"
  began=$(date +%s)
  status=0
  if [ "$jobs" -gt 1 ]; then
    # Each job runs its share; libFuzzer writes fuzz-<n>.log per job.
    [ -n "$seconds" ] || limit=(-runs=$((per / jobs)))
    (cd "$work" && "$fuzzer" "${limit[@]}" -max_len=4096 -print_final_stats=1 -jobs="$jobs" -workers="$jobs" \
      -artifact_prefix="$work/" "$work/corpus" "$root/fuzz/$name/corpus") >"$log" 2>&1 || status=$?
    cat "$work"/fuzz-*.log >>"$log" 2>/dev/null || true
  else
    "$fuzzer" "${limit[@]}" -max_len=4096 -print_final_stats=1 -artifact_prefix="$work/" \
      "$work/corpus" "$root/fuzz/$name/corpus" >"$log" 2>&1 || status=$?
  fi
  took=$(($(date +%s) - began))
  runs=$(awk '/stat::number_of_executed_units/ { s += $NF } END { print s + 0 }' "$log")
  edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  artifacts=$(ls "$work" | grep -cE '^(crash|leak|timeout|oom)-' || true)
  sum=$((sum + runs))
  verdict="no findings"
  if [ "$status" -ne 0 ] || [ "$artifacts" -ne 0 ]; then
    verdict="FINDINGS: exit $status, $artifacts reproducer(s) in $work"
    found=1
  fi
  printf '%-15s %12d executions in %6d s (%d/s), %s edges, %s\n' "$name" "$runs" "$took" \
    $((runs / (took > 0 ? took : 1))) "${edges:-?}" "$verdict"
  if [ "$merge" = 1 ] && [ "$status" -eq 0 ]; then
    before=$(ls "$root/fuzz/$name/corpus" | wc -l)
    "$fuzzer" -merge=1 -max_len=4096 "$root/fuzz/$name/corpus" "$work/corpus" >"$work/merge.log" 2>&1
    echo "                merged into fuzz/$name/corpus: $before -> $(ls "$root/fuzz/$name/corpus" | wc -l) inputs"
  fi
done
printf 'total           %12d executions over %d targets\n' "$sum" "${#targets[@]}"
exit "$found"
