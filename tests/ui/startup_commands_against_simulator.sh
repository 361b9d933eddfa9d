#!/bin/sh
# The kelvara program (offscreen) against km7240-sim on a pseudo-terminal. The simulator is
# unplugged after a few seconds and plugged in again; its command log must show the console's
# start-up commands, in order, after the first connection and again after the replug.
# usage: startup_commands_against_simulator.sh <kelvara> <km7240-sim>
set -u
kelvara=$1
sim=$2
work=$(mktemp -d /tmp/kelvara-ui-e2e-XXXXXX)
sim_pid=
console_pid=
cleanup() {
    [ -n "$console_pid" ] && kill "$console_pid" 2>/dev/null && wait "$console_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/config" "$work/state" "$work/runtime"
mkdir -m 700 "$work/ports"   # the console reads only a ports folder closed to others
chmod 700 "$work/runtime"
export KELVARA_PORTS_DIR="$work/ports"
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime"
export QT_QPA_PLATFORM=offscreen

"$sim" --ports-dir "$work/ports" --command-log "$work/commands.log" --unplug-after 8 --replug-after 2 \
    --quiet </dev/null &
sim_pid=$!
"$kelvara" >"$work/console.out" 2>&1 &
console_pid=$!

expected='16|08 0|08 1|19|41|40|02 10 87ff'
# The commands alone, one line, joined by "|" (the log's third column).
sequence() { cut -f3 "$work/commands.log" 2>/dev/null | paste -sd'|' -; }
occurrences() { sequence | grep -o "$expected" | wc -l; }

deadline=$(( $(date +%s) + 90 ))
while [ "$(occurrences)" -lt 2 ] && [ "$(date +%s)" -lt "$deadline" ]; do
    if ! kill -0 "$console_pid" 2>/dev/null; then
        echo "the console ended early:"; cat "$work/console.out"; exit 1
    fi
    sleep 0.5
done

count=$(occurrences)
if [ "$count" -lt 2 ]; then
    echo "expected the start-up commands twice (first connection and replug), saw $count; command log:"
    cat "$work/commands.log" 2>/dev/null
    exit 1
fi
# The second run must begin after the unplug (8 s after the simulator started; column 2 is seconds).
second_start=$(awk -F'\t' '$3 == "16" { n++; if (n == 2) { print $2; exit } }' "$work/commands.log")
case "$(awk -v t="$second_start" 'BEGIN { print (t >= 8) ? "after" : "before" }')" in
    after) ;;
    *) echo "second start-up sequence began at ${second_start}s, before the replug"; cat "$work/commands.log"; exit 1 ;;
esac
echo "start-up commands seen $count times; second run from ${second_start}s"
exit 0
