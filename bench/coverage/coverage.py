#!/usr/bin/python3
"""How often the reported k = 2 intervals hold the true module parameters.

Runs `kelvara-cli sweep` against km7240-sim N times, each simulator with its own noise seed and
the module known to it, the instrument uncertainties left at 0 (so only the measured scatter goes
into the uncertainties), and counts for each figure the runs whose |value - truth| <= 2 u. For
an honest budget that share is about 95 %; well below 90 % means the uncertainties are too small.

usage: bench/coverage/coverage.py [--runs 40] [--first-seed 1] [--build build] [--noise 1.0] [--jobs 2]
                                  [--keep DIR]
"""
import argparse
import csv
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

SEEBECK, RESISTANCE, TEMPCO, CONDUCTANCE = 0.045, 1.2, 0.004, 0.65


def truth(row):
    """The module's parameters at the bench's true temperatures: the simulator's blocks settle
    exactly on their setpoints, so those are the true THot and TCold. The measured means are
    not: they carry the sensors' noise (a few mK over a run), which for Uoc = S dT is larger than
    the fit's own uncertainty, so a truth built on them is itself a noisy estimate."""
    hot, cold = float(row["THot_set_C"]), float(row["TCold_set_C"])
    tm, dt = (hot + cold) / 2, hot - cold
    r = RESISTANCE * (1 + TEMPCO * (tm - 25))
    return {
        "S_V_per_K": SEEBECK,
        "Rint_ohm": r,
        "Uoc_V": SEEBECK * dt,
        "Pmax_W": (SEEBECK * dt) ** 2 / (4 * r),
        "K_W_per_K": CONDUCTANCE,
        "ZT": SEEBECK ** 2 * (tm + 273.15) / (r * CONDUCTANCE),
    }


UNCERTAINTY = {"S_V_per_K": "u_S_V_per_K", "Rint_ohm": "u_Rint_ohm", "Uoc_V": "u_Uoc_V", "Pmax_W": "u_Pmax_W",
               "K_W_per_K": "u_K_W_per_K", "ZT": "u_ZT"}


def one_run(seed, args, root):
    folder = os.path.join(root, f"run{seed}")
    ports = os.path.join(folder, "ports")
    os.makedirs(ports)
    sim = subprocess.Popen([os.path.join(args.build, "tools/km7240-sim/km7240-sim"), "--ports-dir", ports,
                            "--run-regulators", "--fast-thermal", "--seed", str(seed), "--noise", str(args.noise),
                            "--seebeck", str(SEEBECK), "--resistance", str(RESISTANCE), "--resistance-tempco",
                            str(TEMPCO), "--conductance", str(CONDUCTANCE), "--quiet"],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        env = dict(os.environ, KELVARA_PORTS_DIR=ports, XDG_STATE_HOME=os.path.join(folder, "state"),
                   XDG_CONFIG_HOME=os.path.join(folder, "config"))
        out = os.path.join(folder, "out")
        cli = subprocess.run([os.path.join(args.build, "src/cli/kelvara-cli"), "sweep", "--points", str(args.points),
                              "--settle", "0", "--average", "2", "--steady", "--window", "2", "--max-wait", "60",
                              "--couples", "127", "--out", out, "--timeout", "20"],
                             env=env, capture_output=True, text=True, timeout=600)
        if cli.returncode != 0:
            return seed, None, (cli.stderr.strip().splitlines() or ["exit %d" % cli.returncode])[-1]
        if args.keep:
            shutil.copytree(out, os.path.join(args.keep, f"run{seed}"), dirs_exist_ok=True)
        with open(os.path.join(out, "results.csv")) as f:
            return seed, next(csv.DictReader(f)), ""
    finally:
        sim.terminate()
        sim.wait(10)


def tabulate(rows):
    """Prints the table; returns the worst share of covered runs."""
    # bias/u: the mean error over the mean u (an estimate off the truth); spread/u: the errors' SD
    # over the mean u (about 1 for an honest u, above 1 when u is too small).
    print(f"{'figure':<12} {'covered (k=2)':>14} {'mean |err|/u':>13} {'bias/u':>7} {'spread/u':>9} "
          f"{'mean rel. u':>12}")
    worst = 1.0
    for figure, ucol in UNCERTAINTY.items():
        inside, ratios, rel, errors, us = 0, [], [], [], []
        for row in rows:
            t = truth(row)[figure]
            value, u = float(row[figure]), float(row[ucol] or "nan")
            ratio = abs(value - t) / u if u > 0 else math.inf
            ratios.append(ratio)
            rel.append(u / abs(t))
            errors.append(value - t)
            us.append(u)
            inside += ratio <= 2
        share = inside / len(rows) if rows else 0
        worst = min(worst, share)
        mean_u = statistics.fmean(us) if us else math.nan
        bias = statistics.fmean(errors) / mean_u if us else math.nan
        spread = statistics.pstdev(errors) / mean_u if us else math.nan
        print(f"{figure:<12} {inside:>4}/{len(rows):<3} {100 * share:5.1f} % {sum(ratios) / max(len(ratios), 1):13.2f} "
              f"{bias:7.2f} {spread:9.2f} {100 * sum(rel) / max(len(rel), 1):11.3f} %")
    return worst


def kept_rows(folder):
    """The results rows of the runs an earlier --keep left in `folder`."""
    rows = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name, "results.csv")
        if os.path.isfile(path):
            with open(path) as f:
                rows.append(next(csv.DictReader(f)))
    return rows


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--runs", type=int, default=40)
    p.add_argument("--first-seed", type=int, default=1, help="the runs take the seeds from this one on")
    p.add_argument("--build", default="build")
    p.add_argument("--noise", type=float, default=1.0)
    p.add_argument("--points", type=int, default=8)
    p.add_argument("--jobs", type=int, default=2)
    p.add_argument("--keep", help="copy each run's folder here (results.csv, points.csv) for a closer look")
    p.add_argument("--tabulate", help="only print the table of the runs kept in this folder by --keep")
    args = p.parse_args()
    if args.tabulate:
        rows = kept_rows(args.tabulate)
        print(f"{len(rows)} runs kept in {args.tabulate}")
        return 0 if rows and tabulate(rows) >= 0.9 else 1
    began = time.time()
    with tempfile.TemporaryDirectory(prefix="kelvara-coverage-") as root, ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda s: one_run(s, args, root), range(args.first_seed, args.first_seed + args.runs)))
    failed = [(s, why) for s, row, why in results if row is None]
    rows = [row for _, row, _ in results if row is not None]
    print(f"{len(rows)} of {args.runs} runs measured ({time.time() - began:.0f} s); noise {args.noise}, "
          f"{args.points} points, instrument uncertainties 0")
    for seed, why in failed:
        print(f"  run {seed} failed: {why}")
    worst = tabulate(rows)
    return 0 if rows and not failed and worst >= 0.9 else 1


if __name__ == "__main__":
    sys.exit(main())
