"""The whole job done with pandas, for comparison: a bar file in, the eight default lines of barlines
out as CSV (date, then one column per line), written to a file and flushed to the disk.

usage: pandas_job.py BARS OUT

Same definitions and the same first valid rows as barlines, in pandas' own arithmetic (float64, running
sums), so the figures match barlines' to a few float32 ulps, not to the bit (compare.py checks them):
A9 starts from the close just before its first valid row (row 10, as the command seeds it) and is
valid from row 11; TT is valid from row 20.
"""
import os
import sys

import numpy as np
import pandas as pd

bars = pd.read_csv(sys.argv[1])
close, high, low, open_ = bars["close"], bars["high"], bars["low"], bars["open"]
rows = len(bars)
weighted = (3 * close + low + open_ + high) / 6
weights = np.arange(1, 21, dtype=float)  # 1 on the oldest term, 20 on the bar's weighted price
previous = np.column_stack([close.shift(k).to_numpy() for k in range(19, 0, -1)])
tt = (previous @ weights[:19] + 20 * weighted.to_numpy()) / 210
tt[:20] = np.nan
a9 = close.copy()
a9[10:] = close[10:].ewm(alpha=2 / 13, adjust=False).mean()
a9[:11] = np.nan
out = pd.DataFrame({
    "date": bars["date"],
    "A1": close,
    "MYMACLOSE(5)": close.rolling(5).mean(),
    "MYMACLOSE(20)": close.rolling(20).mean(),
    "A9(A1, 12)": a9,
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
