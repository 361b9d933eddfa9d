"""Runs started over SCPI keep their files in a session folder of their own, as the window's runs
do, whatever becomes of the client that started them."""

import csv
import json
import pathlib
import time

import pytest


def sessions_root(bench):
    return pathlib.Path(bench.env["XDG_DATA_HOME"]) / "kelvara" / "sessions"


def folder_of(c, kind):
    answer = c.query(f"{kind}:FOLD?")
    assert answer.startswith('"') and answer.endswith('"'), answer
    return pathlib.Path(answer[1:-1].replace('""', '"'))


def csv_rows(path):
    with open(path, newline="") as f:
        return list(csv.reader(f))


def wait_state(c, kind, done, timeout=90):
    deadline = time.monotonic() + timeout
    while not done(state := c.query(f"{kind}:STAT?")):
        assert time.monotonic() < deadline, f"{kind} stayed {state}"
        time.sleep(0.1)
    return state


def test_a_sweep_keeps_its_folder_and_says_where(bench):
    with bench.client() as c:
        c.start_sweep(4, 0)
        assert wait_state(c, "SWE", lambda s: not s.startswith("RUNNING")) == "DONE"
        folder = folder_of(c, "SWE")
        row = c.query("SWE:RES?")
        header = c.query("SWE:RES:HEAD?")
        c.release_lock()
    assert folder.parent == sessions_root(bench)
    assert bench.get_json("/api/v1/status")["sweep"]["folder"] == str(folder)
    # The folder holds what SCPI answered, and each point.
    results = csv_rows(folder / "results.csv")
    assert results[0] == header.split(",")
    assert results[1:] == [row.split(",")]
    assert len(csv_rows(folder / "points.csv")) == 1 + 4
    record = json.loads((folder / "run.json").read_text())
    assert record["board"]["serial"].startswith("SIM")
    assert record["start_utc"] and record["end_utc"]


def test_an_aborted_sweep_keeps_the_points_it_took_and_the_next_run_gets_a_new_folder(bench):
    with bench.client() as c:
        c.start_sweep(10, 1)
        wait_state(c, "SWE", lambda s: s.startswith("RUNNING") and int(s.split(",")[1]) >= 3)
        aborted = folder_of(c, "SWE")
        c.write("SWE:ABOR")
        assert wait_state(c, "SWE", lambda s: not s.startswith("RUNNING")).startswith("FAILED")
        assert folder_of(c, "SWE") == aborted
        c.start_sweep(3, 0)
        assert wait_state(c, "SWE", lambda s: not s.startswith("RUNNING")) == "DONE"
        again = folder_of(c, "SWE")
        c.release_lock()
    assert len(csv_rows(aborted / "points.csv")) - 1 >= 2
    assert json.loads((aborted / "run.json").read_text())["end_utc"]
    assert again != aborted and again.parent == aborted.parent


def test_a_campaign_keeps_its_plan_rows_and_module_table(bench):
    plan = ('{"version": 1, "points": 3, "settle_s": 0, "tolerance_K": 2, "reach_timeout_s": 60,'
            ' "steps": [{"hot_C": 90, "cold_C": 20}]}')
    with bench.client() as c:
        c.start_campaign(plan)
        assert wait_state(c, "CAMP", lambda s: not s.startswith("RUNNING")) == "DONE"
        folder = folder_of(c, "CAMP")
        c.release_lock()
    assert bench.get_json("/api/v1/status")["campaign"]["folder"] == str(folder)
    assert json.loads((folder / "plan.json").read_text())["steps"][0]["hot_C"] == 90
    results = csv_rows(folder / "results.csv")
    assert len(results) == 2 and float(results[1][results[0].index("THot_set_C")]) == 90
    assert len(csv_rows(folder / "points.csv")) == 1 + 3
    assert len(csv_rows(folder / "module.csv")) >= 2
    assert json.loads((folder / "run.json").read_text())["end_utc"]
