"""What a call costs from Python, against references measured in the same run.

    PYTHONPATH=build/python /usr/bin/python3 python/bench/calls.py [--rows N] [--repeat K]

Prints two Markdown tables. One call on 100 bars: a 20-bar average (sma, the export MYMAVAR) on a float32
array, a Line, a pandas Series and a 100-row DataFrame's close (frame.barlines.sma), beside the bare ctypes
call of the same export on a record packed once (the floor of any Python wrapper) and pandas'
rolling(20).mean(); the fixed cost is a call's time less the bare call's. Then N rows (a DatetimeIndex,
open, high, low, close and volume in float64): the same calls, against the call on the float32 array, and
sma_close (MYMACLOSE) on the DataFrame against prepared bar records. Each figure is the fastest of K runs
(of 15 runs of 5,000 calls on 100 bars).
"""
import argparse
import ctypes
import time
import timeit

import numpy as np
import pandas as pd

import barlines
from barlines import _library
from barlines._record import RECORD


def fastest(function, repeat, number=1):
    """The fastest of `repeat` timings of `number` calls, in seconds per call."""
    return min(timeit.repeat(function, repeat=repeat, number=number, timer=time.perf_counter)) / number


def frame_of(rows):
    generator = np.random.default_rng(1)
    close = 100 + np.cumsum(generator.standard_normal(rows))
    return pd.DataFrame({"open": close + 0.25, "high": close + 1, "low": close - 1, "close": close,
                         "volume": generator.integers(1, 10**6, rows).astype(float)},
                        index=pd.date_range("1990-01-01", periods=rows, freq="min", name="date"))


def bare_call(x, n):
    """The export MYMAVAR called through ctypes on a record packed once: what no wrapper can undercut."""
    count = len(x)
    result = np.empty(count, np.float32)
    number = np.array([n], np.float32)
    address = lambda array: ctypes.addressof(ctypes.c_char.from_buffer(array))  # noqa: E731
    record = RECORD.pack(count, 0, 0, address(x), address(number), 0, 0, address(result))
    function = _library.current().packed["MYMAVAR"]

    def call():
        return function(record)

    call.arrays = (x, number, result)  # the record's arrays, held as long as the call
    return call


def calls(frame, x):
    """(name, function) of each way of computing the 20-bar average of `frame`'s close, `x` as float32."""
    line = barlines.Line(x, 0)
    series = frame["close"]
    return [
        ("bare ctypes call of MYMAVAR, record packed once", bare_call(x, 20)),
        ("sma(float32 array, 20)", lambda: barlines.sma(x, 20)),
        ("sma(Line, 20)", lambda: barlines.sma(line, 20)),
        ("sma(Series, 20)", lambda: barlines.sma(series, 20)),
        ("frame.barlines.sma(20), DataFrame", lambda: frame.barlines.sma(20)),
        ("frame['close'].rolling(20).mean(), pandas", lambda: series.rolling(20).mean()),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--repeat", type=int, default=20)
    options = parser.parse_args()

    small = frame_of(100)
    measured = [(name, fastest(function, 15, 5000))
                for name, function in calls(small, small["close"].to_numpy(np.float32))]
    floor = measured[0][1]
    print("| One call, 100 bars | us | fixed cost: less the bare call, us |")
    print("|---|---|---|")
    for name, seconds in measured:
        print(f"| {name} | {seconds * 1e6:.2f} | {(seconds - floor) * 1e6:.2f} |")

    frame = frame_of(options.rows)
    x = frame["close"].to_numpy(np.float32)
    records = barlines.bar_records(frame)
    measured = [(name, fastest(function, options.repeat)) for name, function in calls(frame, x)]
    measured += [
        ("sma_close(records, 20), prepared bar records", fastest(lambda: barlines.sma_close(records, 20),
                                                                 options.repeat)),
        ("sma_close(frame, 20), DataFrame", fastest(lambda: barlines.sma_close(frame, 20), options.repeat)),
    ]
    array = measured[1][1]
    print()
    print(f"| {options.rows} rows | ms | ns per bar | against the float32 array call |")
    print("|---|---|---|---|")
    for name, seconds in measured:
        print(f"| {name} | {seconds * 1e3:.3f} | {seconds / options.rows * 1e9:.2f} | {seconds / array:.2f} |")


if __name__ == "__main__":
    main()
