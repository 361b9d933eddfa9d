"""`kelvara-cli serve` as a program: what it refuses, and how it leaves the bench."""

import math
import pathlib
import re
import socket
import subprocess
import time

import pytest

from conftest import CLI


@pytest.mark.parametrize("option", ["--scpi", "--http"])
def test_a_non_loopback_address_needs_allow_remote_and_nothing_listens(option):
    probe = socket.socket()
    probe.bind(("0.0.0.0", 0))
    port = probe.getsockname()[1]
    probe.close()
    other = "--http" if option == "--scpi" else "--scpi"
    done = subprocess.run([str(CLI), "serve", option, f"0.0.0.0:{port}", other, "127.0.0.1:0"],
                          capture_output=True, text=True, timeout=30)
    assert done.returncode == 2
    assert f"{option} 0.0.0.0:{port} reaches other machines" in done.stderr
    # Nothing took the port: it binds again at once.
    again = socket.socket()
    again.bind(("0.0.0.0", port))
    again.close()


def test_a_signal_puts_the_setpoints_and_regulators_back(own_bench):
    bench = own_bench()
    with bench.client() as c:
        before_hot = c.setpoint("HOT")
        c.set_mode("PC")
        c.set_setpoint("COLD", 30)
        c.set_regulator("HOT", False)
        c.set_load(40)
        c.wait_complete()
        assert c.errors() == []
        # What the bench is put back from is what its telemetry shows at the end.
        deadline = time.monotonic() + 10
        while c.query("OUTP:REG? HOT") != "0":
            assert time.monotonic() < deadline
            time.sleep(0.05)
    bench.wait_command("06 0 2 00 28")
    sent = len(bench.commands())
    assert bench.serve.stop() == 0
    after = bench.commands()[sent:]
    assert after[0] == "06 0 2 20 00"                # the load off first
    assert "30 1 , 20" in after                       # the simulator starts at 20 C COLD
    assert f"30 0 , {before_hot:g}" in after
    assert "30 0 1" in after                          # the HOT regulator ran at the start
    bench.serve.wait_for("the bench is put back")


def test_leave_bench_switches_only_the_load_off(own_bench):
    bench = own_bench("--leave-bench")
    with bench.client() as c:
        c.set_setpoint("COLD", 30)
        c.wait_complete()
    bench.wait_command("30 1 , 30")
    sent = len(bench.commands())
    assert bench.serve.stop() == 0
    assert bench.commands()[sent:] == ["06 0 2 20 00"]


def test_allow_remote_makes_a_private_token_and_the_loopback_needs_none(own_bench):
    bench = own_bench("--allow-remote")
    token = pathlib.Path(bench.env["XDG_CONFIG_HOME"]) / "kelvara" / "remote-token"
    assert token.stat().st_mode & 0o777 == 0o600
    assert re.fullmatch(r"[0-9a-f]{64}\n", token.read_text())
    with bench.client() as c:
        assert not math.isnan(c.temperature("HOT"))
        assert c.errors() == []
