"""Checks a peer's output of the whole job against barlines' own: the same dates, the same empty cells,
and every value within a few float32 ulps of barlines'. The values cannot be equal to the bit: barlines
sums an average's window in float32 from the newest element back and stores every step of a smoother in
float32, where the peers sum and smooth in float64; those roundings part the two by up to a few ulps.
Columns that the peer leaves out (DuckDB has no exponential smoother) are named and skipped.

usage: compare.py BARLINES_CSV PEER_CSV NAME
"""
import sys

import numpy as np
import pandas as pd

most_ulps = 16  # the float32 window sums and smoother steps stay well within this

ours = pd.read_csv(sys.argv[1], dtype={"date": str})
theirs = pd.read_csv(sys.argv[2], dtype={"date": str})
name = sys.argv[3]
failures = []
if len(ours) != len(theirs) or not (ours["date"].to_numpy() == theirs["date"].to_numpy()).all():
    failures.append("the dates differ")
report = []
for column in ours.columns[1:]:
    if column not in theirs.columns:
        report.append(f"{column}: not computed")
        continue
    a = ours[column].to_numpy(np.float32)
    b = theirs[column].to_numpy(np.float32)
    if not (np.isnan(a) == np.isnan(b)).all():
        failures.append(f"{column}: empty cells differ (first at row {np.argmax(np.isnan(a) != np.isnan(b))})")
        continue
    valid = ~np.isnan(a)
    # The distance in ulps: float32 bit patterns ordered as integers (the values here are positive).
    ulps = np.abs(a[valid].view(np.int32).astype(np.int64) - b[valid].view(np.int32).astype(np.int64))
    worst = int(ulps.max()) if ulps.size else 0
    report.append(f"{column}: {worst} ulp{'s' if worst != 1 else ''} at most")
    if worst > most_ulps:
        failures.append(f"{column}: {worst} ulps apart at row {int(np.flatnonzero(valid)[np.argmax(ulps)])}")
print(f"{name} against barlines: " + "; ".join(report))
if failures:
    sys.exit(f"{name} does not compute what barlines computes: " + "; ".join(failures))
