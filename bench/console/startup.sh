#!/usr/bin/env bash
# Start-up time of the whole console, offscreen: from launching the kelvara program to its main
# window's first paint (the program's own diagnostic line "Main window first painted, ms after
# start", whose value counts from its entry), and on to the first AfterConnect with a simulated
# board already waiting. Each run starts with a fresh settings and state folder.
#
# usage: bench/console/startup.sh [-n RUNS] [-b BUILD_DIR]
# Prints one line per run and the medians.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
runs=5
build="$root/build-rel"
while getopts "n:b:" opt; do
  case "$opt" in
    n) runs="$OPTARG" ;;
    b) build="$OPTARG" ;;
    *) sed -n '7,8p' "$0" >&2; exit 2 ;;
  esac
done
kelvara="$build/src/ui/kelvara"
board="$build/bench/soak/soak_board"
for program in "$kelvara" "$board"; do
  [ -x "$program" ] || { echo "startup: $program is missing; build it first" >&2; exit 1; }
done

run="$(mktemp -d "${TMPDIR:-/tmp}/kelvara-startup.XXXXXX")"
board_pid=""
console_pid=""
stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
finish() { stop "$console_pid"; stop "$board_pid"; rm -rf "$run"; }
trap finish EXIT
trap 'exit 130' INT TERM

export KELVARA_PORTS_DIR="$run/ports" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$KELVARA_PORTS_DIR"   # the console reads only a ports folder closed to others
"$board" --ports-dir "$KELVARA_PORTS_DIR" --period 10 >"$run/board.out" 2>&1 &
board_pid=$!
for _ in $(seq 1 100); do compgen -G "$KELVARA_PORTS_DIR/*.port" >/dev/null && break; sleep 0.1; done

# Seconds since the epoch of a diagnostic line's time stamp (local time, milliseconds).
stamp() { date -d "$(cut -c1-23 <<<"$1")" +%s.%N; }

painted_all=()
connected_all=()
for i in $(seq 1 "$runs"); do
  export XDG_STATE_HOME="$run/state$i" XDG_CONFIG_HOME="$run/config$i"
  mkdir -p "$XDG_STATE_HOME" "$XDG_CONFIG_HOME"
  launched=$(date +%s.%N)
  "$kelvara" >"$run/console$i.out" 2>&1 &
  console_pid=$!
  log=""
  for _ in $(seq 1 600); do
    log=$(cat "$XDG_STATE_HOME"/kelvara/* 2>/dev/null || true)
    grep -q "AfterConnect" <<<"$log" && grep -q "first painted" <<<"$log" && break
    sleep 0.05
  done
  stop "$console_pid"
  console_pid=""
  paint_line=$(grep "first painted" <<<"$log" | head -1 || true)
  connect_line=$(grep "AfterConnect" <<<"$log" | head -1 || true)
  [ -n "$paint_line" ] || { echo "startup: run $i: no first paint logged" >&2; continue; }
  in_process=$(sed -E 's/.*= *([0-9]+).*/\1/' <<<"$paint_line")
  painted=$(awk -v a="$(stamp "$paint_line")" -v b="$launched" 'BEGIN { printf "%.0f", (a - b) * 1000 }')
  connected=-1
  [ -n "$connect_line" ] && connected=$(awk -v a="$(stamp "$connect_line")" -v b="$launched" 'BEGIN { printf "%.0f", (a - b) * 1000 }')
  echo "run $i: first paint ${painted} ms after launch (${in_process} ms after the program entry), AfterConnect ${connected} ms after launch"
  painted_all+=("$painted")
  connected_all+=("$connected")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
echo "median: first paint $(median "${painted_all[@]}") ms, AfterConnect $(median "${connected_all[@]}") ms after launch ($runs runs)"
