"""barlines --follow: the time from a row appended to the bar file to its output row, at histories of
10^3 and 10^5 bars, for the eight default lines.

    python3 bench/follow_latency.py build/barlines [ROWS]

Appends ROWS rows (default 400) one at a time, 5 ms apart, each with one write; times each from just
before the write to the arrival of its row on the follower's standard output (a pipe), and prints the
median and the 99th percentile in microseconds. The follower waits on inotify.
"""
import os
import select
import subprocess
import sys
import tempfile
import time


def rows(count, start=0):
    close = 100.0
    for i in range(start, start + count):
        close += ((i * 7919) % 13 - 6) / 10
        day = 1 + i
        yield f"{2000 + day // 336:04d}-{1 + day // 28 % 12:02d}-{1 + day % 28:02d},{close - 0.5:.2f},{close + 1:.2f},{close - 1:.2f},{close:.2f},{1000 + i % 97}\n"


def measure(barlines, history, count):
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "bars.csv")
        with open(path, "w") as bars:
            bars.write("date,open,high,low,close,volume\n")
            bars.writelines(rows(history))
        follower = subprocess.Popen([barlines, "--follow", "--bars", path], stdout=subprocess.PIPE)
        out = follower.stdout.fileno()
        seen = b""
        while seen.count(b"\n") < history + 1:
            seen += os.read(out, 1 << 20)
        latencies = []
        with open(path, "a") as bars:
            for row in rows(count, history):
                time.sleep(0.005)
                start = time.perf_counter()
                os.write(bars.fileno(), row.encode())
                got = b""
                while not got.endswith(b"\n"):
                    select.select([out], [], [], 5)
                    got += os.read(out, 1 << 16)
                latencies.append((time.perf_counter() - start) * 1e6)
        follower.terminate()
        follower.wait()
    latencies.sort()
    return latencies[len(latencies) // 2], latencies[int(len(latencies) * 0.99)]


def main():
    barlines = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 400
    print("| history | median µs | p99 µs |")
    print("|---|---|---|")
    for history in (10**3, 10**5):
        median, p99 = measure(barlines, history, count)
        print(f"| {history} | {median:.0f} | {p99:.0f} |")


if __name__ == "__main__":
    main()
