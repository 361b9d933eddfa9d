#!/usr/bin/env bash
# Soak of kelvara-cli's record against soak_board at a hundred telemetry lines a second: the
# command runs for the whole soak and its resident memory is sampled every INTERVAL seconds. The
# slope of a straight line through the samples after the warm-up says whether anything grows per
# line (a queue nobody drains grows by about 145 bytes a line, some 50 MB an hour at this rate).
# Two programs may be given to run side by side against boards of their own (an older build
# beside the new one).
#
# usage: bench/soak/cli_soak.sh [-d SECONDS] [-i INTERVAL] [-w WARMUP] [-o CSV] [-b BUILD_DIR] CLI [CLI...]
#   -d  how long to record (default 1800)
#   -i  seconds between samples (default 10)
#   -w  seconds left out of the slope at the start (default 120)
#   -o  the CSV to write (default cli-soak-<UTC time>.csv in the current folder)
#   -b  build folder with bench/soak/soak_board (default build)
#
# CSV columns: program (its position on the command line, 1 first), seconds since it started,
# VmRSS (kB), rows the recording holds. The summary gives each program's slope in kB per hour
# and its RSS at the end.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
duration=1800
interval=10
warmup=120
build="$root/build"
csv="cli-soak-$(date -u +%Y%m%dT%H%M%SZ).csv"
while getopts "d:i:w:o:b:" opt; do
  case "$opt" in
    d) duration="$OPTARG" ;;
    i) interval="$OPTARG" ;;
    w) warmup="$OPTARG" ;;
    o) csv="$OPTARG" ;;
    b) build="$OPTARG" ;;
    *) sed -n '9,14p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '9,14p' "$0" >&2; exit 2; }
board="$build/bench/soak/soak_board"
for program in "$board" "$@"; do
  [ -x "$program" ] || { echo "cli soak: $program is missing; build it first" >&2; exit 1; }
done

run="$(mktemp -d "${TMPDIR:-/tmp}/kelvara-cli-soak.XXXXXX")"
pids=()
finish() {
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$run"
}
trap finish EXIT
trap 'exit 130' INT TERM

cli_pids=()
n=0
for cli in "$@"; do
  n=$((n + 1))
  ports="$run/ports$n"
  mkdir -m 700 "$ports"
  "$board" --ports-dir "$ports" --period 1 >"$run/board$n.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    compgen -G "$ports/*.port" >/dev/null && break
    sleep 0.1
  done
  mkdir -p "$run/state$n"
  KELVARA_PORTS_DIR="$ports" XDG_STATE_HOME="$run/state$n" \
    "$cli" record --out "$run/rec$n.ztxt" --duration "$duration" >"$run/cli$n.out" 2>&1 &
  cli_pids+=($!)
  pids+=($!)
done

echo "program,seconds,vmrss_kb,rows" >"$csv"
start=$(date +%s)
while :; do
  sleep "$interval"
  now=$(date +%s)
  alive=0
  for i in "${!cli_pids[@]}"; do
    pid=${cli_pids[$i]}
    [ -r "/proc/$pid/status" ] || continue
    alive=1
    rss=$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$pid/status")
    rows=$(wc -l <"$run/rec$((i + 1)).ztxt" 2>/dev/null || echo 0)
    echo "$((i + 1)),$((now - start)),$rss,$rows" >>"$csv"
  done
  [ "$alive" = 1 ] || break
  [ $((now - start)) -lt $((duration + interval)) ] || break
done

for i in "${!cli_pids[@]}"; do
  wait "${cli_pids[$i]}" && code=0 || code=$?
  echo "program $((i + 1)) ($(eval echo \${$((i + 1))})): exit $code; $(tail -n 1 "$run/cli$((i + 1)).out")"
done
awk -F, -v w="$warmup" 'NR > 1 && $2 >= w {
    p = $1; n[p]++; sx[p] += $2; sy[p] += $3; sxx[p] += $2 * $2; sxy[p] += $2 * $3; last[p] = $3; t[p] = $2 }
  END { for (p in n) {
    d = n[p] * sxx[p] - sx[p] * sx[p]
    slope = d > 0 ? (n[p] * sxy[p] - sx[p] * sy[p]) / d * 3600 : 0
    printf "program %s: RSS slope after %d s: %+.1f kB/h over %d samples; RSS at %d s: %d kB\n", p, w, slope, n[p], t[p], last[p] } }' "$csv"
echo "samples: $csv"
