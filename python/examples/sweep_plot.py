#!/usr/bin/python3
"""Runs one volt-ampere sweep on a served bench and plots it.

    kelvara-cli serve &                 # beside a board, or km7240-sim for a try
    /usr/bin/python3 python/examples/sweep_plot.py --points 10 --settle 2 --out sweep.png

The readings are sampled while the sweep steps the load; the line drawn is the one the bench
fitted (its Uoc and internal resistance from SWEep:RESult?).
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))

from kelvara_client import KelvaraClient  # noqa: E402


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=5025)
    parser.add_argument("--points", type=int, default=10)
    parser.add_argument("--settle", type=int, default=2)
    parser.add_argument("--out", default="sweep.png")
    args = parser.parse_args()

    with KelvaraClient(args.host, args.port) as bench:
        print(bench.idn())
        bench.set_mode("PC")
        bench.wait_complete()
        bench.start_sweep(args.points, args.settle)
        currents, volts = [], []
        while bench.sweep_state().state == "RUNNING":
            row = bench.measure_all()
            currents.append(row["IGen"])
            volts.append(row["UGen"])
            time.sleep(0.2)
        state = bench.sweep_state()
        if state.state != "DONE":
            print(f"the sweep ended {state.state}: {state.reason}", file=sys.stderr)
            return 1
        result = bench.sweep_result()

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(6, 4))
    ax.plot(currents, volts, ".", label="readings during the sweep")
    if result["Uoc_V"] and result["Rint_ohm"]:
        uoc, r = float(result["Uoc_V"]), float(result["Rint_ohm"])
        top = max(currents) if currents else uoc / r
        ax.plot([0, top], [uoc, uoc - r * top], "-", label=f"fit: Uoc {uoc:.4g} V, R {r:.4g} ohm")
    ax.set_xlabel("I (A)")
    ax.set_ylabel("U (V)")
    ax.set_title(f"dT {result['dT_K']} K, Pmax {result['Pmax_W']} W")
    ax.legend()
    fig.tight_layout()
    fig.savefig(args.out, dpi=100)
    print(f"{args.out}: {len(currents)} readings; Uoc {result['Uoc_V']} V, R {result['Rint_ohm']} ohm")
    return 0


if __name__ == "__main__":
    sys.exit(main())
