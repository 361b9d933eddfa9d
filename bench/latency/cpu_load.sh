#!/usr/bin/env bash
# Controlled CPU load for bench_latency: N busy processes (default: one per core) for S seconds,
# each pinned to one core when taskset is there, so the console's threads compete with them for
# every core the way a busy build does.
#   bench/latency/cpu_load.sh [-n N] [-s SECONDS] -- command...   load while the command runs
set -euo pipefail
n=$(nproc)
seconds=600
while getopts "n:s:" opt; do
  case $opt in
    n) n=$OPTARG ;;
    s) seconds=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ ${1:-} == -- ]] && shift

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
cores=$(nproc)
for ((i = 0; i < n; i++)); do
  if command -v taskset >/dev/null; then
    timeout "$seconds" taskset -c $((i % cores)) bash -c 'while :; do :; done' &
  else
    timeout "$seconds" bash -c 'while :; do :; done' &
  fi
  pids+=($!)
done
"$@"
