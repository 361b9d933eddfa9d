#!/usr/bin/env bash
# Accelerated soak of the whole console: the kelvara program (offscreen) against soak_board, a
# simulated KM7240 held at a telemetry period of 10 ms (a hundred lines a second, ten times the
# console's own request and close to what the 115200 bit/s wire carries). Every INTERVAL seconds
# it samples the console's resident memory, its threads and descriptors, its CPU time and the
# size of its diagnostic log, one CSV row each.
#
# usage: bench/soak/soak.sh [-d SECONDS] [-i INTERVAL] [-o CSV] [-b BUILD_DIR] [-k KELVARA] [-p PERIOD] [-K]
#   -d  how long to run (default 1800)
#   -i  seconds between samples (default 10)
#   -o  the CSV to write (default soak-<UTC time>.csv in the current folder)
#   -b  build folder with bench/soak/soak_board and src/ui/kelvara (default build-rel)
#   -k  the kelvara program to run (default <build>/src/ui/kelvara)
#   -p  telemetry period in units of 10 ms (default 1; 0 keeps the telemetry off)
#   -K  keep the run folder (diagnostic log, program output) and print its name
#
# CSV columns: seconds since the console started, VmRSS and VmHWM (kB), threads, open
# descriptors, CPU share of one core over the last interval (%), size of the diagnostic log
# folder (bytes). The summary at the end gives the telemetry lines the board sent.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
duration=1800
interval=10
build="$root/build-rel"
csv="soak-$(date -u +%Y%m%dT%H%M%SZ).csv"
kelvara=""
period=1
keep=0
while getopts "d:i:o:b:k:p:K" opt; do
  case "$opt" in
    d) duration="$OPTARG" ;;
    i) interval="$OPTARG" ;;
    o) csv="$OPTARG" ;;
    b) build="$OPTARG" ;;
    k) kelvara="$OPTARG" ;;
    p) period="$OPTARG" ;;
    K) keep=1 ;;
    *) sed -n '8,15p' "$0" >&2; exit 2 ;;
  esac
done
[ -n "$kelvara" ] || kelvara="$build/src/ui/kelvara"
board="$build/bench/soak/soak_board"
for program in "$kelvara" "$board"; do
  [ -x "$program" ] || { echo "soak: $program is missing; build it first" >&2; exit 1; }
done

run="$(mktemp -d "${TMPDIR:-/tmp}/kelvara-soak.XXXXXX")"
export KELVARA_PORTS_DIR="$run/ports"
export XDG_STATE_HOME="$run/state"        # the diagnostic log
export XDG_CONFIG_HOME="$run/config"      # Kelvara.cfg
export QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_STATE_HOME" "$XDG_CONFIG_HOME"
mkdir -m 700 "$KELVARA_PORTS_DIR"   # the console reads only a ports folder closed to others

board_pid=""
console_pid=""
finish() {
  for pid in "$console_pid" "$board_pid"; do
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -f "$run/board.out" ] && cat "$run/board.out"
  if [ "$keep" = 1 ]; then echo "soak: run folder kept: $run"; else rm -rf "$run"; fi
}
trap finish EXIT
trap 'exit 130' INT TERM

"$board" --ports-dir "$KELVARA_PORTS_DIR" --period "$period" --run-regulators >"$run/board.out" 2>&1 &
board_pid=$!
for _ in $(seq 1 100); do
  compgen -G "$KELVARA_PORTS_DIR/*.port" >/dev/null && break
  sleep 0.1
done

"$kelvara" >"$run/console.out" 2>&1 &
console_pid=$!

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$console_pid/stat"; }
status_kb() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$console_pid/status"; }

echo "seconds,vmrss_kb,vmhwm_kb,threads,fds,cpu_percent,diaglog_bytes" >"$csv"
start=$(date +%s.%N)
last_ticks=$(cpu_ticks)
last_time=$start
while :; do
  sleep "$interval"
  kill -0 "$console_pid" 2>/dev/null || { echo "soak: the console ended early" >&2; cat "$run/console.out" >&2; exit 1; }
  now=$(date +%s.%N)
  ticks=$(cpu_ticks)
  fds=$(ls "/proc/$console_pid/fd" | wc -l)
  diag=$(du -sb "$XDG_STATE_HOME" | cut -f1)
  awk -v t="$now" -v s="$start" -v lt="$last_time" -v c="$ticks" -v lc="$last_ticks" -v hz="$ticks_per_second" \
      -v rss="$(status_kb VmRSS)" -v hwm="$(status_kb VmHWM)" -v th="$(status_kb Threads)" -v fd="$fds" -v dg="$diag" \
      'BEGIN { printf "%.0f,%s,%s,%s,%s,%.2f,%s\n", t - s, rss, hwm, th, fd, 100 * (c - lc) / hz / (t - lt), dg }' >>"$csv"
  last_ticks=$ticks
  last_time=$now
  awk -v t="$now" -v s="$start" -v d="$duration" 'BEGIN { exit !(t - s >= d) }' && break
done
echo "soak: $(($(wc -l <"$csv") - 1)) samples in $csv"
