"""The pure-Python client against `kelvara-cli serve` and the simulated board."""

import pytest
import math
import time

from kelvara_client import ScpiError


def test_identity_and_readings(bench):
    with bench.client() as c:
        maker, model, serial, version = c.idn().split(",")
        assert (maker, model) == ("Kelvara", "KM7240")
        assert serial.startswith("SIM")
        t_hot, t_cold = c.temperature("HOT"), c.temperature("COLD")
        assert -50 < t_cold < t_hot < 400
        row = c.measure_all()
        assert list(row)[:4] == ["SysTime", "Time", "THot", "TCold"]
        assert all(isinstance(v, float) and not math.isnan(v) for k, v in row.items() if k != "SysTime")
        assert c.errors() == []


def test_a_setting_reaches_the_board_and_its_telemetry(bench):
    with bench.client() as c:
        c.set_setpoint("COLD", 22.5)
        c.wait_complete()
        assert c.errors() == []
        bench.wait_command("30 1 , 22.5")
        deadline = time.monotonic() + 10
        while c.setpoint("COLD") != 22.5:
            assert time.monotonic() < deadline, "the board's telemetry never showed the new setpoint"
            time.sleep(0.1)
        c.release_lock()


def test_bad_values_change_nothing(bench):
    with bench.client() as c:
        before = bench.commands()
        for line, code in [("SOUR:TEMP HOT,nan", -104), ("SOUR:TEMP HOT,1e999", -222),
                           ("SOUR:TEMP HOT,12junk", -104), ("SOUR:TEMP HOT,100000", -222),
                           ("LOAD:LEV 256", -222), ("MEAS:BOGUS?", -113)]:
            c.write(line)
            assert [e.code for e in c.errors()] == [code], line
        c.wait_complete()
        assert bench.commands() == before


def test_a_second_client_cannot_control_while_the_first_holds_the_lock(bench):
    with bench.client() as first, bench.client() as second:
        assert first.request_lock()
        second.set_load(3)
        assert [e.code for e in second.errors()] == [-203]
        assert not math.isnan(second.temperature("HOT"))  # reading is for everyone
        first.close()
        deadline = time.monotonic() + 5
        while not second.request_lock():
            assert time.monotonic() < deadline, "the lock of a closed connection was never freed"
            time.sleep(0.05)
        second.release_lock()


def test_a_sweep_runs_on_the_bench_and_gives_its_results_row(bench):
    rows_before = len(bench.get_json("/api/v1/results"))
    with bench.client() as c:
        c.set_mode("PC")
        c.wait_complete()
        c.start_sweep(4, 0)
        state = c.wait_sweep(timeout=60)
        assert state.state == "DONE", state
        result = c.sweep_result()
        assert result["points"] == "4"
        assert result["source"] == "GEN"
        assert float(result["Uoc_V"]) > 0
        # The page's results table has the same row.
        rows = bench.get_json("/api/v1/results")
        assert len(rows) == rows_before + 1
        assert float(rows[-1]["Uoc_V"]) == pytest.approx(float(result["Uoc_V"])) and float(rows[-1]["points"]) == 4
        # A sweep that cannot start says why.
        c.write("SWE:STAR 1,0")
        assert [e.code for e in c.errors()] == [-222]
        c.release_lock()


def test_a_campaign_runs_on_the_bench_from_its_json_plan(bench):
    plan = ('{"version": 1, "points": 3, "settle_s": 0, "tolerance_K": 2, "reach_timeout_s": 60,'
            ' "steps": [{"hot_C": 100, "cold_C": 20}]}')
    rows_before = len(bench.get_json("/api/v1/results"))
    with bench.client() as c:
        c.start_campaign(plan)
        deadline = time.monotonic() + 90
        while (state := c.campaign_state()).state == "RUNNING":
            assert state.of == 1
            assert time.monotonic() < deadline, "the campaign never ended"
            time.sleep(0.2)
        assert state.state == "DONE", state
        c.release_lock()
    # The step's row is among the session's results, beside any sweep's.
    rows = bench.get_json("/api/v1/results")
    assert len(rows) == rows_before + 1
    assert float(rows[-1]["THot_set_C"]) == 100 and float(rows[-1]["points"]) == 3
