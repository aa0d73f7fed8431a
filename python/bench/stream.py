"""What a new bar costs through barlines.Stream, for the eight default lines at histories of 10^3 to 10^6
bars, against barlines.formula on the whole history again (what keeping the lines up to date costs
without it), measured in the same run.

    PYTHONPATH=build/python /usr/bin/python3 python/bench/stream.py

Prints a Markdown table of microseconds: an append given a bar record (BAR_DTYPE), an append given a
dict of the bar's columns (a date object and floats, as a feed's row gives them), a revision of the last bar (a record), and the whole computation. Each figure
is the fastest of three stretches of appends.
"""
import datetime
import time

import numpy as np

import barlines

LINES = ["A1", "MYMACLOSE(5)", "MYMACLOSE(20)", "A9(A1, 12)", "A12(A2, 20)", "A13(A3, 20)", "TT(A1, 20)",
         "MYMAVAR(A6, 20)"]


def records_of(count):
    generator = np.random.default_rng(1)
    close = (100 + np.cumsum(generator.standard_normal(count))).astype(np.float32)
    bars = np.zeros(count, dtype=barlines.BAR_DTYPE)
    bars["stamp"] = 20000101
    bars["priceA"], bars["priceB"], bars["priceC"], bars["close"] = close - 0.5, close + 1, close - 1, close
    bars["extraA"], bars["extraB"] = 1e6, 1e8
    return bars


def each(function, items):
    """The fastest of three stretches of calls over `items`, in microseconds per call."""
    best = float("inf")
    for stretch in np.array_split(np.arange(len(items)), 3):
        start = time.perf_counter()
        for k in stretch:
            function(items[k])
        best = min(best, (time.perf_counter() - start) / len(stretch))
    return best * 1e6


def main():
    print("| history | append (record) µs | append (dict) µs | update µs | formula on the whole µs |")
    print("|---|---|---|---|---|")
    day = datetime.date(2024, 1, 2)
    for history in (10**3, 10**5, 10**6):
        bars = records_of(history + 3000)
        stream = barlines.Stream(LINES, bars[:history])
        record = each(stream.append, bars[history:history + 1500])
        mapping = [{"date": day, "open": float(b["priceA"]), "high": float(b["priceB"]),
                    "low": float(b["priceC"]), "close": float(b["close"]), "volume": float(b["extraA"])}
                   for b in bars[history + 1500:history + 1800]]
        as_dict = each(stream.append, mapping)
        update = each(stream.update, bars[history:history + 1500])
        start, runs = time.perf_counter(), max(3, 3 * 10**6 // history)
        for _ in range(runs):
            barlines.formula("\n".join(LINES), bars[:history])
        whole = (time.perf_counter() - start) / runs * 1e6
        print(f"| {history} | {record:.1f} | {as_dict:.1f} | {update:.1f} | {whole:.0f} |")


if __name__ == "__main__":
    main()
