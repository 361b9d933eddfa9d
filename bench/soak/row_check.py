#!/usr/bin/env python3
"""Matches the rows of telemetry recordings with the lines the board sent, by the board's time
stamp (a board never sends two lines with one stamp).

usage: row_check.py SENT_TIMES RECORDING.ztxt [RECORDING.ztxt ...]

SENT_TIMES holds one board time stamp per sent line and "unplug" where the cable was pulled
(soak_board --sent-times). Lines sent before the first recorded row or after the last one were
sent while no recording ran. The last lines before an unplug that never arrived were on their way
when the cable went, as on a real board. Every other line must be recorded exactly once. Prints
one summary line; exits 1 when a row is lost, doubled or was never sent, 2 on unreadable input.
"""
import collections
import sys

UNPLUG = "unplug"


def recorded_times(paths):
    times = []
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                fields = line.rstrip("\r\n").split("\t")
                if len(fields) >= 2 and fields[1].isdigit():
                    times.append(int(fields[1]))   # the header and any other line are not rows
    return times


def read_sent(path):
    """The sent stamps as a list of segments, one per stretch between unplugs."""
    segments = [[]]
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            text = line.strip()
            if text == UNPLUG:
                segments.append([])
            elif text:
                try:
                    segments[-1].append(int(text))
                except ValueError:
                    raise ValueError(f"{path}:{number}: not a time stamp: {text!r}") from None
    return segments


def check(segments, recorded):
    counts = collections.Counter(recorded)
    sent = [t for segment in segments for t in segment]
    result = {"sent": len(sent), "recorded": len(recorded), "before": 0, "after": 0, "cut": 0,
              "lost": 0, "doubled": sum(n - 1 for n in counts.values() if n > 1),
              "unsent": len(set(counts) - set(sent))}
    if not recorded:
        result["before"] = len(sent)
        return result
    first, last = min(recorded), max(recorded)
    for index, segment in enumerate(segments):
        missing = [t < first or t > last or t not in counts for t in segment]
        # The unrecorded tail of a stretch that ended with an unplug went with the cable.
        tail = 0
        if index + 1 < len(segments):
            while tail < len(segment) and missing[len(segment) - 1 - tail]:
                tail += 1
        for position, t in enumerate(segment):
            if not missing[position]:
                continue
            if t < first:
                result["before"] += 1
            elif t > last:
                result["after"] += 1
            elif position >= len(segment) - tail:
                result["cut"] += 1
            else:
                result["lost"] += 1
    return result


def main(argv):
    if len(argv) < 3:
        print("usage: row_check.py SENT_TIMES RECORDING.ztxt [RECORDING.ztxt ...]", file=sys.stderr)
        return 2
    try:
        segments = read_sent(argv[1])
        recorded = recorded_times(argv[2:])
    except (OSError, ValueError) as e:
        print(f"row check: {e}", file=sys.stderr)
        return 2
    r = check(segments, recorded)
    print(f"rows: {r['sent']} lines sent, {r['recorded']} rows recorded; sent before the recording "
          f"began {r['before']}, after it ended {r['after']}, on their way at an unplug {r['cut']}; "
          f"otherwise lost {r['lost']}, doubled {r['doubled']}, never sent {r['unsent']}")
    return 1 if r["lost"] or r["doubled"] or r["unsent"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
