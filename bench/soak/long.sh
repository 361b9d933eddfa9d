#!/usr/bin/env bash
# The long soak (not in CI): hours of the console as a lab leaves it overnight, with every process
# sampled once a minute.
#   - the console (trends_console: the kelvara window with the trends window open and "Record" on)
#     against soak_board at a hundred telemetry lines a second; the board pulls its cable every
#     UNPLUG seconds (default 600) for two seconds and says how soon the console's first command
#     came after each replug;
#   - kelvara-cli campaign looping on a second simulator (km7240-sim), one campaign after another,
#     each into a folder of its own;
#   - kelvara-cli serve on a third simulator, with SCPI_CLIENTS connections (default 20) each asking
#     MEASure:ALL? ten times a second, and its MQTT feed into a mosquitto broker of its own, whose
#     messages a mosquitto_sub counts (skipped, with a line saying so, when mosquitto is missing).
# Every INTERVAL seconds (default 60) one CSV row per process: RSS (kB), threads, open descriptors,
# CPU share of one core since the last sample. At the end: RSS slope after the warm-up (kB/min,
# least squares), threads and descriptors (min-max), rows recorded against lines sent, the
# campaigns' points doubled or missing, the reconnection times, and a PNG of RSS and CPU.
#
# usage: bench/soak/long.sh [-d SECONDS] [-i INTERVAL] [-u UNPLUG] [-w WARMUP] [-b BUILD] [-o FOLDER]
#   -d  how long (default 14400, four hours)
#   -i  seconds between samples (default 60)
#   -u  seconds between unplugs of the console's board (default 600; 0: none)
#   -w  warm-up left out of the RSS slope, seconds (default 900)
#   -b  build folder (default build) with bench/trends/trends_console, bench/soak/soak_board,
#       tools/km7240-sim/km7240-sim and src/cli/kelvara-cli
#   -o  where the CSV, the summary and the PNG go (default soak-long-<UTC time>)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
duration=14400
interval=60
unplug=600
warmup=900
build="$root/build"
out="soak-long-$(date -u +%Y%m%dT%H%M%SZ)"
while getopts "d:i:u:w:b:o:" opt; do
  case "$opt" in
    d) duration="$OPTARG" ;;
    i) interval="$OPTARG" ;;
    u) unplug="$OPTARG" ;;
    w) warmup="$OPTARG" ;;
    b) build="$OPTARG" ;;
    o) out="$OPTARG" ;;
    *) sed -n '15,22p' "$0" >&2; exit 2 ;;
  esac
done
console="$build/bench/trends/trends_console"
board="$build/bench/soak/soak_board"
sim="$build/tools/km7240-sim/km7240-sim"
clients="${SCPI_CLIENTS:-20}"
broker_program="$(command -v mosquitto || echo /usr/sbin/mosquitto)"
cli="$build/src/cli/kelvara-cli"
for program in "$console" "$board" "$sim" "$cli"; do
  [ -x "$program" ] || { echo "long soak: $program is missing; build it first" >&2; exit 1; }
done
mkdir -p "$out"
out="$(cd "$out" && pwd)"
csv="$out/samples.csv"
summary="$out/summary.txt"

run="$(mktemp -d "${TMPDIR:-/tmp}/kelvara-long-soak.XXXXXX")"
export QT_QPA_PLATFORM=offscreen
export XDG_STATE_HOME="$run/state" XDG_CONFIG_HOME="$run/config" XDG_DATA_HOME="$run/data"
mkdir -p "$XDG_STATE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$run/record" "$run/campaigns"
mkdir -m 700 "$run/ports" "$run/ports2" "$run/ports3"

pids=()
loop_pid=""
finish() {
  [ -n "$loop_pid" ] && kill -TERM "$loop_pid" 2>/dev/null || true
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -n "$loop_pid" ] && wait "$loop_pid" 2>/dev/null || true
  if [ -n "${KEEP:-}" ]; then echo "long soak: run folder kept: $run"; else rm -rf "$run"; fi
}
trap finish EXIT
trap 'exit 130' INT TERM

wait_for_port() {
  for _ in $(seq 1 100); do compgen -G "$1/*.port" >/dev/null && return 0; sleep 0.1; done
  echo "long soak: no board registered in $1" >&2
  exit 1
}

"$board" --ports-dir "$run/ports" --period 1 --run-regulators --unplug-every "$unplug" \
  >"$run/board.out" 2>&1 &
board_pid=$!
pids+=("$board_pid")
wait_for_port "$run/ports"
"$sim" --ports-dir "$run/ports2" --run-regulators --fast-thermal --quiet </dev/null >"$run/sim.out" 2>&1 &
sim_pid=$!
pids+=("$sim_pid")
wait_for_port "$run/ports2"

KELVARA_PORTS_DIR="$run/ports" KELVARA_RECORD_DIR="$run/record" KELVARA_TRENDS_SPAN=600 \
  "$console" >"$run/console.out" 2>&1 &
console_pid=$!
pids+=("$console_pid")

cat >"$run/plan.json" <<'PLAN'
{"version": 1, "points": 6, "source": "GEN", "settle_s": 0, "steady": false, "tolerance_K": 2,
 "reach_timeout_s": 600, "steps": [{"hot_C": 60, "cold_C": 20}, {"hot_C": 80, "cold_C": 20}]}
PLAN
(
  trap 'kill -TERM "$child" 2>/dev/null; wait "$child" 2>/dev/null; exit 0' TERM
  n=0
  while :; do
    n=$((n + 1))
    KELVARA_PORTS_DIR="$run/ports2" "$cli" campaign "$run/plan.json" --out "$run/campaigns/$n" \
      >"$run/campaigns/$n.out" 2>&1 &
    child=$!
    echo "$child" >"$run/cli.pid"
    status=0
    wait "$child" || status=$?
    echo "$n $status" >>"$run/campaigns.status"
    [ "$status" = 0 ] || sleep 10  # a failing campaign is reported, not retried at once
  done
) &
loop_pid=$!

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_for_listen() {
  for _ in $(seq 1 100); do (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0; sleep 0.1; done
  echo "long soak: nothing listens on port $1" >&2
  exit 1
}
"$sim" --ports-dir "$run/ports3" --run-regulators --fast-thermal --quiet </dev/null >"$run/sim3.out" 2>&1 &
sim3_pid=$!
pids+=("$sim3_pid")
wait_for_port "$run/ports3"
broker_pid=""
mqtt_args=()
if [ -x "$broker_program" ]; then
  mqtt_port=$(free_port)
  printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$mqtt_port" >"$run/mosquitto.conf"
  "$broker_program" -c "$run/mosquitto.conf" >"$run/broker.out" 2>&1 &
  broker_pid=$!
  pids+=("$broker_pid")
  wait_for_listen "$mqtt_port"
  mosquitto_sub -h 127.0.0.1 -p "$mqtt_port" -t 'kelvara/#' -v >"$run/mqtt.log" 2>&1 &
  pids+=("$!")
  mqtt_args=(--mqtt "mqtt://127.0.0.1:$mqtt_port")
else
  echo "long soak: no mosquitto here; serve runs without its MQTT feed" | tee "$run/broker.out"
fi
scpi_port=$(free_port)
http_port=$(free_port)
KELVARA_PORTS_DIR="$run/ports3" "$cli" serve --scpi "127.0.0.1:$scpi_port" --http "127.0.0.1:$http_port" \
  "${mqtt_args[@]}" --name soak >"$run/serve.out" 2>&1 &
serve_pid=$!
pids+=("$serve_pid")
wait_for_listen "$scpi_port"
python3 "$root/bench/soak/scpi_pollers.py" "$scpi_port" --clients "$clients" --rate 10 >"$run/pollers.out" 2>&1 &
pollers_pid=$!

hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo ""; }
status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status" 2>/dev/null || true; }
declare -A last_ticks last_time
echo "seconds,process,pid,rss_kb,threads,fds,cpu_percent" >"$csv"
sample() {
  local name=$1 pid=$2 now=$3
  [ -n "$pid" ] && [ -d "/proc/$pid" ] || return 0
  local ticks rss threads fds cpu
  ticks=$(cpu_ticks "$pid")
  rss=$(status_kb "$pid" VmRSS)
  threads=$(status_kb "$pid" Threads)
  fds=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l || true)  # the process may end meanwhile
  [ -n "$ticks" ] && [ -n "$rss" ] || return 0
  if [ "${last_ticks[$name.$pid]:-}" != "" ]; then
    cpu=$(awk -v c="$ticks" -v lc="${last_ticks[$name.$pid]}" -v t="$now" -v lt="${last_time[$name.$pid]}" -v hz="$hz" \
      'BEGIN { printf "%.2f", 100 * (c - lc) / hz / (t - lt) }')
  else
    cpu=""  # first sight of this process: no interval yet
  fi
  last_ticks[$name.$pid]=$ticks
  last_time[$name.$pid]=$now
  awk -v t="$now" -v s="$start" -v n="$name" -v p="$pid" -v r="$rss" -v th="$threads" -v f="$fds" -v c="$cpu" \
    'BEGIN { printf "%.0f,%s,%s,%s,%s,%s,%s\n", t - s, n, p, r, th, f, c }' >>"$csv"
}

start=$(date +%s.%N)
while :; do
  now=$(date +%s.%N)
  kill -0 "$console_pid" 2>/dev/null || { echo "long soak: the console ended early" >&2; cat "$run/console.out" >&2; exit 1; }
  sample console "$console_pid" "$now"
  sample board "$board_pid" "$now"
  sample sim "$sim_pid" "$now"
  sample cli "$(cat "$run/cli.pid" 2>/dev/null || true)" "$now"
  sample serve "$serve_pid" "$now"
  sample sim3 "$sim3_pid" "$now"
  [ -n "$broker_pid" ] && sample broker "$broker_pid" "$now"
  awk -v t="$now" -v s="$start" -v d="$duration" 'BEGIN { exit !(t - s >= d) }' && break
  sleep "$interval"
done
elapsed=$(awk -v t="$(date +%s.%N)" -v s="$start" 'BEGIN { printf "%.0f", t - s }')

# Stop the campaign loop first (its campaign ends with the load off), then the console, then the
# boards, so that every line the console's board sent has had its chance to be recorded.
kill -TERM "$loop_pid" 2>/dev/null || true
wait "$loop_pid" 2>/dev/null || true
loop_pid=""
kill -TERM "$pollers_pid" 2>/dev/null || true
wait "$pollers_pid" 2>/dev/null || true
kill -TERM "$serve_pid" 2>/dev/null || true
wait "$serve_pid" 2>/dev/null || true
kill -TERM "$console_pid" 2>/dev/null || true
wait "$console_pid" 2>/dev/null || true
kill -TERM "$board_pid" 2>/dev/null || true
wait "$board_pid" 2>/dev/null || true
kill -TERM "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
pids=()

{
  echo "long soak: $elapsed s (asked for $duration s), a sample every $interval s, an unplug every $unplug s"
  echo "RSS slope after the first $warmup s (kB/min, least squares), threads and descriptors (min-max):"
  for name in console board sim serve sim3 broker; do
    awk -F, -v n="$name" -v w="$warmup" 'NR > 1 && $2 == n {
        if (min_th == "" || $5 < min_th) min_th = $5; if ($5 > max_th) max_th = $5
        if (min_fd == "" || $6 < min_fd) min_fd = $6; if ($6 > max_fd) max_fd = $6
        if ($1 >= w) { x = $1 / 60; k++; sx += x; sy += $4; sxx += x * x; sxy += x * $4; last = $4 }
        if (first == "") first = $4 }
      END {
        slope = (k > 1 && k * sxx - sx * sx != 0) ? (k * sxy - sx * sy) / (k * sxx - sx * sx) : 0
        printf "  %-8s RSS %s -> %s kB, slope %+.2f kB/min over %d samples; threads %s-%s; fds %s-%s\n",
               n, first, last, slope, k, min_th, max_th, min_fd, max_fd }' "$csv"
  done
  awk -F, 'NR > 1 && $2 == "cli" { n++; if ($4 > m) m = $4; if ($5 > t) t = $5; if ($6 > f) f = $6 }
    END { printf "  cli      (a new process per campaign) %d samples, RSS at most %s kB, threads at most %s, fds at most %s\n", n, m, t, f }' "$csv"

  sent=$(sed -n 's/^soak_board: telemetry lines sent //p' "$run/board.out")
  rows=0
  for f in "$run"/record/*.ztxt; do
    [ -f "$f" ] || continue
    rows=$((rows + $(grep -c '^[0-9]' "$f" || true)))
  done
  echo "console: telemetry lines sent ${sent:-?}, rows recorded $rows ($(ls "$run"/record | wc -l) file(s))"
  echo "reconnections (replug to the console's first command):"
  grep '^soak_board: replug' "$run/board.out" | sed 's/^soak_board: /  /' || echo "  none"
  grep '^soak_board: replug .* after' "$run/board.out" |
    awk '{ v = $(NF - 1); if (v > m) m = v; s += v; n++ } END { if (n) printf "  %d replugs, mean %.1f ms, max %.1f ms\n", n, s / n, m }'

  done_ok=$(awk '$2 == 0' "$run/campaigns.status" 2>/dev/null | wc -l)
  failed=$(awk '$2 != 0' "$run/campaigns.status" 2>/dev/null | wc -l)
  echo "campaigns: $done_ok finished, $failed failed (the one stopped at the end among them)"
  # Every finished campaign: each step has points 1..6 exactly once.
  bad=0
  while read -r n status; do
    [ "$status" = 0 ] || continue
    p="$run/campaigns/$n/points.csv"
    [ -f "$p" ] || { echo "  campaign $n: no points.csv"; bad=$((bad + 1)); continue; }
    problems=$(awk -F, 'NR > 1 { seen[$1 "," $2]++; steps[$1] = 1 }
      END { for (k in seen) if (seen[k] != 1) printf "point %s taken %d times; ", k, seen[k]
            for (s in steps) for (i = 1; i <= 6; i++) if (!((s "," i) in seen)) printf "step %s point %d missing; ", s, i
            if (length(steps) != 2) printf "%d steps; ", length(steps) }' "$p")
    [ -z "$problems" ] || { echo "  campaign $n: $problems"; bad=$((bad + 1)); }
  done <"$run/campaigns.status"
  echo "campaigns with doubled or missing points: $bad"
  echo "serve: $(cat "$run/pollers.out" 2>/dev/null | tail -1)"
  echo "serve: MQTT messages received by the subscriber: $(grep -c . "$run/mqtt.log" 2>/dev/null || echo 0)"
  grep -c '^' "$run/serve.out" >/dev/null 2>&1 && echo "serve: its last words: $(tail -1 "$run/serve.out")"
} | tee "$summary"
cp "$run/board.out" "$out/board.out"
cp "$run/console.out" "$out/console.out"
cp "$run/serve.out" "$out/serve.out" 2>/dev/null || true

if command -v gnuplot >/dev/null; then
  for name in console board sim cli serve; do
    awk -F, -v n="$name" 'NR > 1 && $2 == n { print $1 / 60, $4 / 1024, ($7 == "" ? "NaN" : $7) }' "$csv" >"$out/$name.dat"
  done
  gnuplot <<PLOT
set terminal pngcairo size 1000,700 font "DejaVu Sans,10"
set output "$out/soak.png"
set multiplot layout 2,1 title "Long soak: $((elapsed / 60)) min, a sample a minute, an unplug every $((unplug / 60)) min"
set xlabel "minutes"
set ylabel "RSS (MB)"
set key outside right
plot "$out/console.dat" using 1:2 with linespoints title "console", \
     "$out/board.dat" using 1:2 with linespoints title "board", \
     "$out/sim.dat" using 1:2 with linespoints title "simulator", \
     "$out/cli.dat" using 1:2 with points title "kelvara-cli", \
     "$out/serve.dat" using 1:2 with linespoints title "serve"
set ylabel "CPU (% of one core)"
plot "$out/console.dat" using 1:3 with linespoints title "console", \
     "$out/board.dat" using 1:3 with linespoints title "board", \
     "$out/sim.dat" using 1:3 with linespoints title "simulator", \
     "$out/cli.dat" using 1:3 with points title "kelvara-cli", \
     "$out/serve.dat" using 1:3 with linespoints title "serve"
unset multiplot
PLOT
  rm -f "$out"/*.dat
  echo "long soak: plot in $out/soak.png"
fi
echo "long soak: samples in $csv, summary in $summary"
