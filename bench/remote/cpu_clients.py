#!/usr/bin/python3
"""CPU cost of remote clients: `kelvara-cli serve` beside km7240-sim, its CPU share with no client
(the bench alone) and with N clients each polling MEASure:ALL? at R Hz plus B browsers each holding
the page's event stream (/api/v1/events), in alternating windows.

    bench/remote/cpu_clients.py [--build build] [--clients 20] [--rate 10] [--browsers 5] [--seconds 30] [--rounds 2]

Prints one line per window and the difference in % of one core; the clients' own CPU (this
script) is not counted.
"""

import argparse
import os
import pathlib
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime of every thread


def poller(port, rate, stop, latencies):
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    f = s.makefile("rb")
    period = 1.0 / rate
    next_at = time.monotonic()
    while not stop.is_set():
        start = time.monotonic()
        s.sendall(b"MEASure:ALL?\n")
        f.readline()
        latencies.append(time.monotonic() - start)
        next_at += period
        stop.wait(max(0.0, next_at - time.monotonic()))
    s.close()


def browser(port, stop, events):
    """What the page keeps open: the pushed snapshots and status, read as they come."""
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n")
    s.settimeout(0.5)
    while not stop.is_set():
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            continue
        if not chunk:
            break
        events.append(chunk.count(b"\nevent: ") + chunk.startswith(b"event: "))
    s.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", default=str(pathlib.Path(__file__).resolve().parents[2] / "build"))
    p.add_argument("--clients", type=int, default=20)
    p.add_argument("--rate", type=float, default=10)
    p.add_argument("--browsers", type=int, default=5)
    p.add_argument("--seconds", type=float, default=30)
    p.add_argument("--rounds", type=int, default=2)
    a = p.parse_args()
    build = pathlib.Path(a.build)
    with tempfile.TemporaryDirectory(prefix="kelvara-cpu-") as d:
        env = dict(os.environ, KELVARA_PORTS_DIR=f"{d}/ports", XDG_CONFIG_HOME=f"{d}/config", XDG_STATE_HOME=f"{d}/state")
        os.makedirs(f"{d}/ports")
        sim = subprocess.Popen([str(build / "tools/km7240-sim/km7240-sim"), "--ports-dir", f"{d}/ports", "--run-regulators"],
                               env=env, stdout=subprocess.PIPE, stdin=subprocess.PIPE, text=True)
        while "registered as" not in sim.stdout.readline():
            pass
        serve = subprocess.Popen([str(build / "src/cli/kelvara-cli"), "serve", "--scpi", "127.0.0.1:0", "--http", "127.0.0.1:0"],
                                 env=env,
                                 stderr=subprocess.PIPE, text=True)
        port = http_port = None
        while port is None or http_port is None:
            line = serve.stderr.readline()
            if m := re.search(r"SCPI on 127\.0\.0\.1:(\d+)", line):
                port = int(m.group(1))
            if m := re.search(r"HTTP on 127\.0\.0\.1:(\d+)", line):
                http_port = int(m.group(1))
        threading.Thread(target=lambda: [None for _ in serve.stderr], daemon=True).start()
        time.sleep(3)  # the board connects and its telemetry starts
        alone, polled, all_latencies = [], [], []
        for _ in range(a.rounds):
            c0, t0 = cpu_seconds(serve.pid), time.monotonic()
            time.sleep(a.seconds)
            alone.append(100 * (cpu_seconds(serve.pid) - c0) / (time.monotonic() - t0))
            print(f"bench alone            : {alone[-1]:5.2f} % of a core", flush=True)

            stop, latencies, events = threading.Event(), [], []
            threads = [threading.Thread(target=poller, args=(port, a.rate, stop, latencies)) for _ in range(a.clients)]
            threads += [threading.Thread(target=browser, args=(http_port, stop, events)) for _ in range(a.browsers)]
            for t in threads:
                t.start()
            time.sleep(1)
            c0, t0, n0, e0 = cpu_seconds(serve.pid), time.monotonic(), len(latencies), sum(events)
            time.sleep(a.seconds)
            polled.append(100 * (cpu_seconds(serve.pid) - c0) / (time.monotonic() - t0))
            queries, pushed = len(latencies) - n0, sum(events) - e0
            stop.set()
            for t in threads:
                t.join()
            all_latencies += latencies
            print(f"{a.clients} clients at {a.rate:g} Hz, {a.browsers} browsers: {polled[-1]:5.2f} % of a core "
                  f"({queries / a.seconds:.0f} queries/s, {pushed / a.seconds:.0f} events/s pushed)", flush=True)
        serve.terminate()
        serve.wait(30)
        sim.terminate()
        sim.wait(10)
    all_latencies.sort()
    mean = lambda v: sum(v) / len(v)
    print(f"cost of {a.clients} clients at {a.rate:g} Hz and {a.browsers} browsers: {mean(polled) - mean(alone):+.2f} % of a core "
          f"(alone {mean(alone):.2f} %, with them {mean(polled):.2f} %); their round trip "
          f"p50 {1000 * all_latencies[len(all_latencies) // 2]:.2f} ms, p99 {1000 * all_latencies[int(0.99 * (len(all_latencies) - 1))]:.2f} ms")


if __name__ == "__main__":
    sys.exit(main())
