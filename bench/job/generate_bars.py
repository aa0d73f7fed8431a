"""Writes a bar file of daily or minute bars, a random walk, for the whole-job benchmark.

usage: generate_bars.py ROWS FILE [daily|minute]    (daily by default)
"""
import sys

import numpy as np
import pandas as pd

rows, path = int(sys.argv[1]), sys.argv[2]
spacing = sys.argv[3] if len(sys.argv) > 3 else "daily"
random = np.random.default_rng(2004)
# A walk of the log price pinned to 100 at both ends (a bridge), so that a million days stay at prices
# of the usual size.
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
