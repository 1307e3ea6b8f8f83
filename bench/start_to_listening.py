#!/usr/bin/env python3
"""Time from starting the program to its port accepting connections.

    bench/start_to_listening.py build/orvanta [RUNS]

Each run starts the program headless in a new empty folder (so a new book is
made), connects to its port until it answers, waits a second and reads the
idle resident memory (VmRSS), then stops it. Prints min / median / max and
the targets.
"""
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def one_run(exe):
    folder = tempfile.mkdtemp(prefix="orvanta-start-")
    port = free_port()
    started = time.perf_counter()
    proc = subprocess.Popen([exe, "--headless", "--app-dir", folder, "--port", str(port)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while True:
            with socket.socket() as s:
                try:
                    s.connect(("127.0.0.1", port))
                    break
                except OSError:
                    pass
            if time.perf_counter() - started > 10:
                raise RuntimeError("the program did not listen within 10 s")
            time.sleep(0.0002)
        elapsed_ms = (time.perf_counter() - started) * 1000
        time.sleep(1.0)
        rss_mb = 0.0
        with open(f"/proc/{proc.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    rss_mb = int(line.split()[1]) / 1024
        return elapsed_ms, rss_mb
    finally:
        proc.terminate()
        proc.wait()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    exe = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    results = [one_run(exe) for _ in range(runs)]
    times = [t for t, _ in results]
    rss = [r for _, r in results]
    print("start to listening, ms: min %.1f  median %.1f  max %.1f  [median <= 20]"
          % (min(times), statistics.median(times), max(times)))
    print("idle resident memory, MB: median %.1f  max %.1f  [<= 16]"
          % (statistics.median(rss), max(rss)))


if __name__ == "__main__":
    main()
