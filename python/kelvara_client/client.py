"""A small SCPI client for the Kelvara bench: one TCP connection, "\\n"-terminated lines."""

from __future__ import annotations

import csv
import io
import socket
import time
from dataclasses import dataclass
from typing import Dict, List, Optional


class ScpiError(RuntimeError):
    """An entry of the instrument's error queue (code < 0), or a missing answer."""

    def __init__(self, code: int, message: str):
        super().__init__(f"{code},{message}")
        self.code = code
        self.message = message


@dataclass
class RunState:
    """What SWEep:STATe? or CAMPaign:STATe? answered."""

    state: str  # IDLE, RUNNING, DONE, FAILED
    at: int = 0
    of: int = 0
    reason: str = ""

    @staticmethod
    def parse(text: str) -> "RunState":
        head, _, rest = text.partition(",")
        if head == "RUNNING":
            at, _, of = rest.partition(",")
            return RunState(head, int(at), int(of))
        if head == "FAILED":
            return RunState(head, reason=rest.strip('"'))
        return RunState(head)


def _number(text: str) -> float:
    value = float(text)
    # SCPI's not-a-number: the bench had no board to read.
    return float("nan") if value == 9.91e37 else value


class KelvaraClient:
    """One connection to the bench's SCPI port (5025 unless the server was told otherwise)."""

    def __init__(self, host: str = "127.0.0.1", port: int = 5025, timeout: float = 10.0,
                 token: Optional[str] = None):
        self._sock = socket.create_connection((host, port), timeout=timeout)
        self._sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._buffer = b""
        if token is not None:
            self.write(f'SYSTem:AUTH "{token}"')

    # -- the connection
    def close(self) -> None:
        self._sock.close()

    def __enter__(self) -> "KelvaraClient":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def write(self, line: str) -> None:
        """Sends one command; settings answer nothing (their errors go to the error queue)."""
        self._sock.sendall(line.encode("utf-8") + b"\n")

    def read(self) -> str:
        while b"\n" not in self._buffer:
            chunk = self._sock.recv(65536)
            if not chunk:
                raise ConnectionError("the bench closed the connection")
            self._buffer += chunk
        line, _, self._buffer = self._buffer.partition(b"\n")
        return line.decode("utf-8")

    def query(self, line: str) -> str:
        self.write(line)
        return self.read()

    # -- status
    def idn(self) -> str:
        return self.query("*IDN?")

    def wait_complete(self) -> None:
        """Returns once every earlier command of this connection has been executed by the board."""
        if self.query("*OPC?") != "1":
            raise ScpiError(0, "unexpected *OPC? answer")

    def errors(self) -> List[ScpiError]:
        """Empties this connection's error queue."""
        found = []
        while True:
            code, _, message = self.query("SYSTem:ERRor?").partition(",")
            if int(code) == 0:
                return found
            found.append(ScpiError(int(code), message.strip('"')))

    def check(self) -> None:
        """Raises the oldest error of the queue, if any (the rest are dropped)."""
        found = self.errors()
        if found:
            raise found[0]

    # -- readings
    def temperature(self, side: str = "HOT") -> float:
        return _number(self.query(f"MEASure:TEMPerature? {side}"))

    def heat(self, side: str = "HOT") -> float:
        return _number(self.query(f"MEASure:HEAT? {side}"))

    def voltage(self, circuit: str = "GEN") -> float:
        return _number(self.query(f"MEASure:VOLTage? {circuit}"))

    def current(self, circuit: str = "GEN") -> float:
        return _number(self.query(f"MEASure:CURRent? {circuit}"))

    def power(self, circuit: str = "GEN") -> float:
        return _number(self.query(f"MEASure:POWer? {circuit}"))

    def measure_all(self) -> Dict[str, object]:
        """Every column of the telemetry log, SysTime as text and the rest as numbers."""
        if not hasattr(self, "_header"):
            self._header = self.query("MEASure:ALL:HEADer?").split(",")
        row = self.query("MEASure:ALL?").split(",")
        return {name: (value if name == "SysTime" else _number(value)) for name, value in zip(self._header, row)}

    # -- settings (each needs the control lock, taken implicitly while it is free)
    def set_setpoint(self, side: str, celsius: float) -> None:
        self.write(f"SOURce:TEMPerature {side},{celsius!r}")

    def setpoint(self, side: str) -> float:
        return _number(self.query(f"SOURce:TEMPerature? {side}"))

    def set_regulator(self, side: str, on: bool) -> None:
        self.write(f"OUTPut:REGulator {side},{'ON' if on else 'OFF'}")

    def set_load(self, level: int) -> None:
        self.write(f"LOAD:LEVel {int(level)}")

    def load_off(self) -> None:
        self.write("LOAD:OFF")

    def set_mode(self, mode: str) -> None:
        self.write(f"SYSTem:MODE {mode}")

    def mode(self) -> str:
        return self.query("SYSTem:MODE?")

    def request_lock(self) -> bool:
        return self.query("SYSTem:LOCK:REQuest?") == "1"

    def release_lock(self) -> None:
        self.write("SYSTem:LOCK:RELease")

    # -- sweeps and campaigns on the bench
    def start_sweep(self, points: int, settle_s: int, steady: bool = False) -> None:
        self.write(f"SWEep:STARt {points},{settle_s}" + (",STEADY" if steady else ""))
        self.check()

    def sweep_state(self) -> RunState:
        return RunState.parse(self.query("SWEep:STATe?"))

    def wait_sweep(self, timeout: float = 600.0, poll: float = 0.2) -> RunState:
        """Waits until the sweep is no longer running; its last state."""
        deadline = time.monotonic() + timeout
        while True:
            state = self.sweep_state()
            if state.state != "RUNNING":
                return state
            if time.monotonic() > deadline:
                raise TimeoutError(f"the sweep still runs after {timeout} s")
            time.sleep(poll)

    def sweep_result(self) -> Dict[str, str]:
        """The results.csv row of the last completed sweep, by column name (empty text: no figure)."""
        header = self.query("SWEep:RESult:HEADer?")
        row = self.query("SWEep:RESult?")
        self.check()
        return next(csv.DictReader(io.StringIO(header + "\n" + row + "\n")))

    def abort_sweep(self) -> None:
        self.write("SWEep:ABORt")

    def start_campaign(self, plan: str) -> None:
        """`plan`: the plan's JSON text, or the path of a plan file on the bench's machine."""
        self.write("CAMPaign:STARt '" + plan.replace("'", "''") + "'")
        self.check()

    def campaign_state(self) -> RunState:
        return RunState.parse(self.query("CAMPaign:STATe?"))

    def abort_campaign(self) -> None:
        self.write("CAMPaign:ABORt")
