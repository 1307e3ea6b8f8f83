#!/usr/bin/env python3
"""Peak memory of an M-Pesa statement upload, as a multiple of the upload.

Starts the real program headless in a temporary folder, posts a statement of
about 20 MB to /api/import-mpesa and compares the process's peak resident set
(VmHWM, Linux) before and after.  Usage: import_peak_memory.py build/orvanta
"""
import json
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def peak_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def main():
    program = sys.argv[1]
    lines = ["ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES"]
    size = 0
    while size < 20 * 1024 * 1024:
        i = len(lines)
        line = "QK%08d,2026-03-01 10:15,0712345678,JANE WANJIKU,SHOP %d,%d.00" % (i, i % 97, 100 + i % 900)
        lines.append(line)
        size += len(line) + 2
    body = json.dumps({"csvContent": "\r\n".join(lines) + "\r\n"}).encode()
    with tempfile.TemporaryDirectory() as folder:
        port = free_port()
        proc = subprocess.Popen([program, "--headless", "--app-dir", folder, "--port", str(port)],
                                stdout=subprocess.PIPE)
        try:
            proc.stdout.readline()  # the listening line
            before = peak_kb(proc.pid)
            request = urllib.request.Request(f"http://127.0.0.1:{port}/api/import-mpesa", body,
                                             {"Content-Type": "application/json"})
            start = time.time()
            answer = urllib.request.urlopen(request, timeout=600).read()
            took = time.time() - start
            after = peak_kb(proc.pid)
        finally:
            proc.terminate()
            proc.wait()
    grown = (after - before) * 1024
    print(f"upload {len(body) / 1e6:.1f} MB, {len(lines) - 1} lines, {took:.1f} s: peak grew by "
          f"{grown / 1e6:.1f} MB = {grown / len(body):.2f} x the upload ({answer[:60]!r})")


if __name__ == "__main__":
    main()
