"""The whole job done with pandas, for comparison: a bar file in, the eight default lines of barlines
out as CSV (date, then one column per line), written to a file and flushed to the disk.

usage: pandas_job.py BARS OUT

Same definitions, in pandas' own arithmetic (float64, running sums): the figures match barlines' to
about single precision, not to the bit; the work is the same.
"""
import os
import sys

import numpy as np
import pandas as pd

bars = pd.read_csv(sys.argv[1])
close, high, low, open_ = bars["close"], bars["high"], bars["low"], bars["open"]
weighted = (3 * close + low + open_ + high) / 6
weights = np.arange(1, 21, dtype=float)  # 1 on the oldest term, 20 on the bar's weighted price
previous = np.column_stack([close.shift(k).to_numpy() for k in range(19, 0, -1)])
tt = (previous @ weights[:19] + 20 * weighted.to_numpy()) / 210
out = pd.DataFrame({
    "date": bars["date"],
    "A1": close,
    "MYMACLOSE(5)": close.rolling(5).mean(),
    "MYMACLOSE(20)": close.rolling(20).mean(),
    "A9(A1, 12)": close.ewm(span=12, adjust=False).mean(),
    "A12(A2, 20)": high.rolling(20, min_periods=1).max(),
    "A13(A3, 20)": low.rolling(20, min_periods=1).min(),
    "TT(A1, 20)": tt,
    "MYMAVAR(A6, 20)": bars["volume"].rolling(20).mean(),
}).astype({name: "float32" for name in ["A1", "MYMACLOSE(5)", "MYMACLOSE(20)", "A9(A1, 12)", "A12(A2, 20)",
                                         "A13(A3, 20)", "TT(A1, 20)", "MYMAVAR(A6, 20)"]})
with open(sys.argv[2], "w") as file:
    out.to_csv(file, index=False)
    file.flush()
    os.fsync(file.fileno())
