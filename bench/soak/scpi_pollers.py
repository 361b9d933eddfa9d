#!/usr/bin/python3
"""SCPI pollers for the long soak: N connections to `kelvara-cli serve`, each asking MEASure:ALL?
at R Hz until SIGTERM, reconnecting when serve drops them. At the end one line each:
queries answered, empty or failed answers, reconnections, the slowest answer.

    bench/soak/scpi_pollers.py PORT [--clients 20] [--rate 10]
"""

import argparse
import signal
import socket
import sys
import threading
import time


def poll(port, rate, stop, stats, index):
    period = 1.0 / rate
    answered = failed = reconnects = 0
    slowest = 0.0
    sock = None
    reader = None
    next_at = time.monotonic()
    while not stop.is_set():
        try:
            if sock is None:
                sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                reader = sock.makefile("rb")
            began = time.monotonic()
            sock.sendall(b"MEASure:ALL?\n")
            line = reader.readline()
            took = time.monotonic() - began
            if not line.endswith(b"\n") or line.strip() == b"":
                raise OSError("no answer")
            answered += 1
            slowest = max(slowest, took)
        except OSError:
            failed += 1
            reconnects += 1
            if sock is not None:
                sock.close()
            sock = None
            stop.wait(1.0)
        next_at += period
        stop.wait(max(0.0, next_at - time.monotonic()))
    if sock is not None:
        sock.close()
    stats[index] = (answered, failed, reconnects, slowest)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("port", type=int)
    parser.add_argument("--clients", type=int, default=20)
    parser.add_argument("--rate", type=float, default=10.0)
    args = parser.parse_args()
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stats = [None] * args.clients
    threads = [threading.Thread(target=poll, args=(args.port, args.rate, stop, stats, i)) for i in range(args.clients)]
    for t in threads:
        t.start()
    while not stop.is_set():
        stop.wait(1.0)
    for t in threads:
        t.join(timeout=10)
    done = [s for s in stats if s is not None]
    answered = sum(s[0] for s in done)
    failed = sum(s[1] for s in done)
    reconnects = sum(s[2] for s in done)
    slowest = max((s[3] for s in done), default=0.0)
    print(f"scpi pollers: {len(done)} of {args.clients} clients, {answered} answers, {failed} failed, "
          f"{reconnects} reconnections, slowest answer {slowest * 1000:.1f} ms", flush=True)
    return 0 if failed == 0 and len(done) == args.clients else 1


if __name__ == "__main__":
    sys.exit(main())
