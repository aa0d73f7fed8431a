"""Writes a bar file of daily or minute bars, a random walk, for the whole-job benchmark; or, given a
count of files, that many files of ROWS bars each in the directory PATH, named bars-0000.csv on.

usage: generate_bars.py ROWS PATH [daily|minute [FILES]]    (daily by default)
"""
import os
import sys

import numpy as np
import pandas as pd


def write_bars(rows, path, spacing, random):
    # A walk of the log price pinned to 100 at both ends (a bridge), so that a million days stay at
    # prices of the usual size.
    walk = np.cumsum(random.normal(0, 0.002, rows))
    close = np.round(100 * np.exp(walk - np.linspace(0, walk[-1], rows)), 2)
    open_ = np.round(np.concatenate(([100.0], close[:-1])), 2)
    spread = np.abs(random.normal(0, 0.004, (2, rows)))
    high = np.round(np.maximum(open_, close) * (1 + spread[0]), 2)
    low = np.round(np.minimum(open_, close) * (1 - spread[1]), 2)
    volume = random.integers(1000, 5_000_000, rows)
    if spacing == "daily":
        # One bar a day from 1800 on: a million days reach the 4500s, within the four-digit years of a file.
        dates = (np.datetime64("1800-01-01") + np.arange(rows)).astype(str)
    else:
        # One bar a minute, round the clock, from 2000 on: ten million minutes reach 2019.
        minutes = (np.datetime64("2000-01-01T00:00") + np.arange(rows)).astype(str)
        dates = np.char.add(np.char.replace(minutes, "T", " "), ":00")
    frame = pd.DataFrame({"date": dates, "open": open_, "high": high, "low": low, "close": close, "volume": volume})
    frame.to_csv(path, index=False, float_format="%.2f")


rows, path = int(sys.argv[1]), sys.argv[2]
spacing = sys.argv[3] if len(sys.argv) > 3 else "daily"
random = np.random.default_rng(2004)
if len(sys.argv) > 4:
    os.makedirs(path, exist_ok=True)
    for k in range(int(sys.argv[4])):
        write_bars(rows, os.path.join(path, f"bars-{k:04d}.csv"), spacing, random)
else:
    write_bars(rows, path, spacing, random)
