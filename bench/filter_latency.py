#!/usr/bin/env python3
"""How long a line written into a pipe takes to come out of the filter
converted, on each of its routes: the median and the 95th percentile over a
number of lines, each written after the filter has gone quiet.

    python3 bench/filter_latency.py build/lexoria-translit [lines]

The threaded rows first pass enough text for the filter to start its threads
on a pipe (it does after 8 MiB of Cyrillic, 3 MiB of Latin)."""

import os
import select
import statistics
import subprocess
import sys
import threading
import time

CYR = "Щука и ёж живут в лесу.\n"
LAT = "SHHuka i jozh zhivut v lesu.\n"
CODECS = {"utf-8": "utf-8", "windows-1251": "cp1251", "koi8-r": "koi8_r", "ibm866": "cp866"}

ROUTES = [
    # name, arguments, input encoding, to Latin, threaded
    ("UTF-8 to Latin", ["--encoding", "utf-8"], "utf-8", True, False),
    ("Windows-1251 to Latin", ["--encoding", "windows-1251"], "windows-1251", True, False),
    ("KOI8-R to Latin (Text)", ["--encoding", "koi8-r"], "koi8-r", True, False),
    ("IBM866 to Latin (Text)", ["--encoding", "ibm866"], "ibm866", True, False),
    ("auto (UTF-8) to Latin", [], "utf-8", True, False),
    ("UTF-8 to Cyrillic", ["--to-cyrillic", "--encoding", "utf-8"], "utf-8", False, False),
    ("Windows-1251 to Cyrillic", ["--to-cyrillic", "--encoding", "windows-1251"],
     "windows-1251", False, False),
    ("KOI8-R to Cyrillic (Text)", ["--to-cyrillic", "--encoding", "koi8-r"], "koi8-r", False,
     False),
    ("auto to Cyrillic", ["--to-cyrillic"], "utf-8", False, False),
    ("threads, UTF-8 to Latin", ["--encoding", "utf-8"], "utf-8", True, True),
    ("threads, UTF-8 to Cyrillic", ["--to-cyrillic", "--encoding", "utf-8"], "utf-8", False,
     True),
]


def read_until(fd, buf, want, timeout):
    """Reads from fd until buf ends with want; False on timeout."""
    end = time.monotonic() + timeout
    while not buf.endswith(want):
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return False
        chunk = os.read(fd, 1 << 20)
        if not chunk:
            return False
        buf.extend(chunk)
    return True


def measure(program, args, encoding, to_latin, threaded, lines):
    codec = CODECS[encoding]
    line = (CYR if to_latin else LAT).encode(codec)
    # What the filter makes of the line when it reads it whole.
    want = subprocess.run([program, "--table", "gost"] + args, input=line, stdout=subprocess.PIPE,
                          check=True).stdout
    proc = subprocess.Popen([program, "--table", "gost"] + args, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, bufsize=0)
    out = proc.stdout.fileno()
    buf = bytearray()
    if threaded:
        bulk = line * ((9 << 20) // len(line) + 1)
        writer = threading.Thread(target=lambda: proc.stdin.write(bulk))
        writer.start()
        got = bytearray()
        while len(got) < len(want) * (len(bulk) // len(line)):
            chunk = os.read(out, 1 << 20)
            if not chunk:
                break
            got.extend(chunk)
        writer.join()
    times = []
    for _ in range(lines):
        time.sleep(0.02)
        buf.clear()
        start = time.perf_counter()
        proc.stdin.write(line)
        if not read_until(out, buf, want, 5.0):
            times.append(float("inf"))
            break
        times.append((time.perf_counter() - start) * 1000)
    proc.stdin.close()
    proc.stdout.read()
    proc.wait()
    return times


def main():
    program = sys.argv[1]
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    print(f"{'route':34} {'median ms':>10} {'p95 ms':>8}")
    for name, args, encoding, to_latin, threaded in ROUTES:
        times = sorted(measure(program, args, encoding, to_latin, threaded, lines))
        p95 = times[min(len(times) - 1, int(len(times) * 0.95))]
        print(f"{name:34} {statistics.median(times):10.2f} {p95:8.2f}")


if __name__ == "__main__":
    main()
