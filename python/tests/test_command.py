"""The package's lines equal the `barlines` command's on the sample bars, to the bit: both play the host
with the same column mapping, the same fill before a series' start and the same seed."""
import json
import os
import subprocess

import numpy as np
import pandas as pd
import pytest

import barlines
from conftest import REPOSITORY, line_parts

SAMPLE = os.environ.get("BARLINES_SAMPLE_BARS", str(REPOSITORY / "data" / "daily-2004-2008.csv"))

# The command's expression, and the same line through the package (b: the bars).
LINES = [
    ("A1", lambda b: barlines.A1(b)),
    ("A2", lambda b: barlines.A2(b)),
    ("A3", lambda b: barlines.A3(b)),
    ("A4", lambda b: barlines.A4(b)),
    ("A5", lambda b: barlines.A5(b)),
    ("A6", lambda b: barlines.A6(b)),
    ("A22", lambda b: barlines.A22(b)),
    ("MYMACLOSE(5)", lambda b: barlines.MYMACLOSE(b, 5)),
    ("MYMACLOSE(20.7)", lambda b: barlines.MYMACLOSE(b, 20.7)),
    ("MYMAVAR(A6, 20)", lambda b: barlines.MYMAVAR(barlines.A6(b), 20)),
    ("MYMAVAR(TT(A1, 20), 3)", lambda b: barlines.MYMAVAR(barlines.TT(b, barlines.A1(b), 20), 3)),
    ("A8(MYMACLOSE(10), 4)", lambda b: barlines.A8(barlines.MYMACLOSE(b, 10), 4)),
    ("A9(A1, 12)", lambda b: barlines.A9(barlines.A1(b), 12)),
    ("A9(MYMACLOSE(2), 2)", lambda b: barlines.A9(barlines.MYMACLOSE(b, 2), 2)),
    ("A9(MYMACLOSE(30), 3)", lambda b: barlines.A9(barlines.MYMACLOSE(b, 30), 3)),
    ("A10(A3, 10, 3)", lambda b: barlines.A10(barlines.A3(b), 10, 3)),
    ("A10(MYMACLOSE(20), 5, -2)", lambda b: barlines.A10(barlines.MYMACLOSE(b, 20), 5, -2)),
    ("A7(A6, 3)", lambda b: barlines.A7(barlines.A6(b), 3)),
    ("A7(MYMACLOSE(4), 1)", lambda b: barlines.A7(barlines.MYMACLOSE(b, 4), 1)),
    ("A11(A1, 2)", lambda b: barlines.A11(barlines.A1(b), 2)),
    ("A12(A2, 0)", lambda b: barlines.A12(barlines.A2(b), 0)),
    ("A12(MYMACLOSE(7), 20)", lambda b: barlines.A12(barlines.MYMACLOSE(b, 7), 20)),
    ("A13(A3, 20)", lambda b: barlines.A13(barlines.A3(b), 20)),
    ("A13(A5, 0)", lambda b: barlines.A13(barlines.A5(b), 0)),
    ("TT(A1, 20)", lambda b: barlines.TT(b, barlines.A1(b), 20)),
    ("TT(MYMACLOSE(3), 5)", lambda b: barlines.TT(b, barlines.MYMACLOSE(b, 3), 5)),
    ("TT(A1, 1)", lambda b: barlines.TT(b, barlines.A1(b), 1)),
]

_SPELLED = {"NaN": np.nan, "Infinity": np.inf, "-Infinity": -np.inf}


def _run(*arguments):
    command = os.environ.get("BARLINES_COMMAND")
    if not command:
        pytest.fail("BARLINES_COMMAND is not set: run the tests through CTest (tools/test)")
    return subprocess.run([command, "--bars", SAMPLE, *arguments], stdout=subprocess.PIPE, check=True,
                          text=True).stdout


@pytest.fixture(scope="module")
def command_lines():
    output = _run("--format", "json", "--", *(expression for expression, _ in LINES))
    return {line["name"]: line for line in json.loads(output)["lines"]}


def _float32(values):
    # JSON numbers read as doubles round to the same float32 as the command's shortest round-trip text.
    return np.array([np.nan if v is None else _SPELLED.get(v, v) for v in values], dtype=np.float32)


@pytest.mark.parametrize("expression, compute", LINES, ids=[e for e, _ in LINES])
def test_equals_command(sample_bars, command_lines, expression, compute):
    """Given the DataFrame, each line is a Series named as the command names its column."""
    line = compute(sample_bars)
    assert line.name == expression and line.index is sample_bars.index and line.dtype == np.float32
    line_values, line_start = line_parts(line)
    expected = command_lines[expression]
    assert line_start == expected["first"]
    values = _float32(expected["values"])
    both_nan = np.isnan(values) & np.isnan(line_values)
    np.testing.assert_array_equal(np.where(both_nan, 0, line_values.view(np.uint32)),
                                  np.where(both_nan, 0, values.view(np.uint32)))


def test_companions_equal_command(sample_bars):
    output = _run("--", "MYMACLOSE_CALC_PREV(5)", "MYMAVAR_CALC_PREV(A1, 0.5)")
    close = barlines.A1(sample_bars)
    assert output.splitlines() == [
        f"MYMACLOSE_CALC_PREV(5) = {barlines.MYMACLOSE_CALC_PREV(sample_bars, 5)}",
        f"MYMAVAR_CALC_PREV(A1, 0.5) = {barlines.MYMAVAR_CALC_PREV(close, 0.5)}"]


DATES = """date,open,high,low,close,volume
2024-01-03 09:30,1,2,0.5,1,10
20240103T09:31:15,1,2,0.5,2,11
2024/1/4,1,2,0.5,3,12
1/2/2024,1,2,0.5,4,13
2024-01-05T10:00:00Z,1,2,0.5,5,14
2024-01-05 0930,1,2,0.5,6,15
"""


def test_dates_in_text_are_read_and_ordered_as_the_command_reads_them(tmp_path):
    """Every date form the command reads, out of order: the same order, the same bars."""
    path = tmp_path / "dates.csv"
    path.write_text(DATES)
    command = os.environ["BARLINES_COMMAND"]
    output = json.loads(subprocess.run([command, "--bars", str(path), "--format", "json", "A1", "A6"],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True).stdout)
    frame = pd.read_csv(path, dtype={"date": str})
    with pytest.warns(barlines.OrderWarning):
        records = barlines.bar_records(frame)
    assert [line["values"] for line in output["lines"]] == [list(records["close"]), list(records["extraA"])]
    assert list(records["stamp"]) == [int(date[:10].replace("-", "")) for date in output["dates"]]
