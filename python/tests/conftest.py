"""Starts km7240-sim and `kelvara-cli serve` from the build tree for the tests, and stops them."""

import json
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python"))

from kelvara_client import KelvaraClient  # noqa: E402

BUILD = pathlib.Path(os.environ.get("KELVARA_BUILD_DIR", ROOT / "build"))
CLI = BUILD / "src" / "cli" / "kelvara-cli"
SIM = BUILD / "tools" / "km7240-sim" / "km7240-sim"


class Process:
    """A child whose output lines are collected on a thread of their own (no pipe ever fills)."""

    def __init__(self, argv, env=None):
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.lines = []
        self._changed = threading.Condition()
        for stream in (self.proc.stdout, self.proc.stderr):
            threading.Thread(target=self._collect, args=(stream,), daemon=True).start()

    def _collect(self, stream):
        for line in stream:
            with self._changed:
                self.lines.append(line.rstrip("\n"))
                self._changed.notify_all()

    def wait_for(self, pattern, timeout=20.0):
        """The first match of `pattern` in an output line, waiting for it."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for line in self.lines:
                    m = regex.search(line)
                    if m:
                        return m
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no line like {pattern!r} within {timeout} s; got {self.lines}")
                if self.proc.poll() is not None and not self._changed.wait(0.5):
                    raise AssertionError(f"ended ({self.proc.returncode}) without a line like {pattern!r}; got {self.lines}")
                self._changed.wait(min(left, 0.5))

    def stop(self, sig=None, timeout=30.0):
        if self.proc.poll() is None:
            self.proc.send_signal(sig or 15)
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return self.proc.wait(10)


class Bench:
    """A simulated board and `kelvara-cli serve` on a free loopback port."""

    def __init__(self, extra_args=()):
        self.dir = tempfile.TemporaryDirectory(prefix="kelvara-pytest-")
        d = pathlib.Path(self.dir.name)
        (d / "ports").mkdir()
        self.command_log = d / "commands.log"
        self.env = dict(os.environ, KELVARA_PORTS_DIR=str(d / "ports"), XDG_CONFIG_HOME=str(d / "config"),
                        XDG_STATE_HOME=str(d / "state"), XDG_DATA_HOME=str(d / "data"))
        self.sim = Process([str(SIM), "--ports-dir", str(d / "ports"), "--run-regulators", "--fast-thermal",
                            "--command-log", str(self.command_log)], env=self.env)
        self.sim.wait_for("registered as")
        self.serve = Process([str(CLI), "serve", "--scpi", "127.0.0.1:0", "--http", "127.0.0.1:0", *extra_args],
                             env=self.env)
        self.port = int(self.serve.wait_for(r"SCPI on 127\.0\.0\.1:(\d+)").group(1))
        self.http_port = int(self.serve.wait_for(r"HTTP on 127\.0\.0\.1:(\d+)").group(1))
        self.wait_connected()

    def client(self, **kwargs):
        return KelvaraClient("127.0.0.1", self.port, **kwargs)

    def get_json(self, path):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.http_port}{path}", timeout=10) as r:
            return json.load(r)

    def wait_connected(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        with self.client() as c:
            while c.query("MEAS:TEMP? HOT") == "9.91E+37" or c.query("SOUR:TEMP? HOT") == "9.91E+37":
                c.errors()
                if time.monotonic() > deadline:
                    raise AssertionError("the served bench never saw the simulated board")
                time.sleep(0.1)
            c.errors()
        # The console's start-up commands end with the telemetry request.
        while "02 10 87ff" not in self.commands():
            if time.monotonic() > deadline:
                raise AssertionError("the served bench never brought the board into its state")
            time.sleep(0.05)

    def wait_command(self, text, timeout=10.0):
        """Waits until the board has run `text`: *OPC? answers once it has the whole command,
        and the simulator logs it once it has run it."""
        deadline = time.monotonic() + timeout
        while text not in self.commands():
            if time.monotonic() > deadline:
                raise AssertionError(f"the board never ran {text!r}")
            time.sleep(0.02)

    def commands(self):
        """What the simulated board received, in order."""
        if not self.command_log.exists():
            return []
        return [line.rsplit("\t", 1)[-1] for line in self.command_log.read_text().splitlines()]

    def close(self):
        self.serve.stop()
        self.sim.stop()
        self.dir.cleanup()


def _require_programs():
    for program in (CLI, SIM):
        if not program.exists():
            pytest.fail(f"{program} is not built (set KELVARA_BUILD_DIR to the build tree)")


@pytest.fixture(scope="module")
def bench():
    _require_programs()
    b = Bench()
    yield b
    b.close()


@pytest.fixture
def own_bench():
    """A bench of the test's own, for tests that end the server."""
    _require_programs()
    made = []

    def make(*extra_args):
        b = Bench(extra_args)
        made.append(b)
        return b

    yield make
    for b in made:
        b.close()
