"""What a call costs from Python, against references measured in the same run.

    PYTHONPATH=build/python /usr/bin/python3 python/bench/calls.py [--rows N] [--repeat K]

Prints a Markdown table: a 20-bar average of the close on a DataFrame of N rows (a DatetimeIndex, open,
high, low, close and volume in float64), against the same call on prepared bar records and against
pandas' rolling(20).mean() and against the one pass over the records that the DataFrame call adds (a
float32 every 32 bytes touches all of the records' memory); and one call on 100 bars. Each figure is the
fastest of K runs.
"""
import argparse
import time
import timeit

import numpy as np
import pandas as pd

import barlines


def fastest(function, repeat, number=1):
    """The fastest of `repeat` timings of `number` calls, in seconds per call."""
    return min(timeit.repeat(function, repeat=repeat, number=number, timer=time.perf_counter)) / number


def frame_of(rows):
    generator = np.random.default_rng(1)
    close = 100 + np.cumsum(generator.standard_normal(rows))
    return pd.DataFrame({"open": close + 0.25, "high": close + 1, "low": close - 1, "close": close,
                         "volume": generator.integers(1, 10**6, rows).astype(float)},
                        index=pd.date_range("1990-01-01", periods=rows, freq="min", name="date"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=20)
    options = parser.parse_args()
    frame = frame_of(options.rows)
    records = barlines.bar_records(frame)
    small = barlines.bar_records(frame.iloc[:100])
    small_close = small["close"].copy()
    small_frame = frame.iloc[:100]
    close = frame["close"].to_numpy()
    target = np.zeros(options.rows, barlines.BAR_DTYPE)

    measured = [
        ("MYMACLOSE(frame, 20), DataFrame", fastest(lambda: barlines.MYMACLOSE(frame, 20), options.repeat)),
        ("MYMACLOSE(records, 20), prepared records",
         fastest(lambda: barlines.MYMACLOSE(records, 20), options.repeat)),
        ("frame['close'].rolling(20).mean(), pandas",
         fastest(lambda: frame["close"].rolling(20).mean(), options.repeat)),
        ("bar_records(frame), the conversion of every field", fastest(lambda: barlines.bar_records(frame), 5)),
        ("records['close'] = close, the one pass a DataFrame call adds",
         fastest(lambda: target.__setitem__("close", close), options.repeat)),
    ]
    per_call = [
        ("MYMACLOSE(records, 20), 100 bars", fastest(lambda: barlines.MYMACLOSE(small, 20), 7, 5000)),
        ("A9(float32 array, 12), 100 bars", fastest(lambda: barlines.A9(small_close, 12), 7, 5000)),
        ("MYMACLOSE(frame, 20), 100-row DataFrame", fastest(lambda: barlines.MYMACLOSE(small_frame, 20), 7, 500)),
    ]
    prepared = measured[1][1]
    print(f"| {options.rows} rows | ms | ns per bar | against prepared records |")
    print("|---|---|---|---|")
    for name, seconds in measured:
        print(f"| {name} | {seconds * 1e3:.2f} | {seconds / options.rows * 1e9:.2f} | {seconds / prepared:.2f} |")
    print()
    print("| One call | us |")
    print("|---|---|")
    for name, seconds in per_call:
        print(f"| {name} | {seconds * 1e6:.1f} |")


if __name__ == "__main__":
    main()
