"""Fixtures shared by the package's tests: the sample bars and the C++ reference that calls the library
directly (built by CMake, found through BARLINES_REFERENCE)."""
import os
import pathlib
import subprocess

import numpy as np
import pandas as pd
import pytest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
NAN = np.float32(np.nan)

# The bar record written byte by byte for the reference, independently of the package's own definition.
REFERENCE_BAR = np.dtype([("stamp", "<i4"), ("priceA", "<f4"), ("priceB", "<f4"), ("priceC", "<f4"),
                          ("close", "<f4"), ("extraA", "<f4"), ("extraB", "<f4"), ("reserved", "<u4")])


def _environment_path(variable, default=None):
    value = os.environ.get(variable)
    if value is None and default is None:
        pytest.fail(f"{variable} is not set: run the tests through CTest (tools/test)")
    return pathlib.Path(value) if value is not None else default


@pytest.fixture(scope="session")
def sample_bars():
    return pd.read_csv(_environment_path("BARLINES_SAMPLE_BARS", REPOSITORY / "data" / "daily-2004-2008.csv"))


@pytest.fixture(scope="session")
def reference_executable():
    return _environment_path("BARLINES_REFERENCE")


def line_parts(result):
    """(values, first valid index) of a result, a Line or a pandas Series."""
    if isinstance(result, pd.Series):
        return result.to_numpy(), result.attrs["start"]
    return result.values, result.start


def reference_bars(frame):
    """The default column mapping, done by hand: open, high, low, close, volume, amount (NaN when
    missing); date YYYYMMDD."""
    bars = np.zeros(len(frame), dtype=REFERENCE_BAR)
    bars["stamp"] = frame["date"].str.replace("-", "").astype(np.int32)
    for field, column in (("priceA", "open"), ("priceB", "high"), ("priceC", "low"), ("close", "close"),
                          ("extraA", "volume"), ("extraB", "amount")):
        bars[field] = frame[column].to_numpy(np.float32) if column in frame else np.float32(np.nan)
    return bars


def raw_call(executable, name, bars, count, start, present, param1, numbers, result):
    """One call of the export `name` through the reference, on a record filled exactly as given."""
    request = b"".join([np.array([count, start], "<i4").tobytes(), np.array([present], "<u4").tobytes(),
                        bars.tobytes(), np.asarray(param1, "<f4").tobytes(),
                        np.asarray(numbers, "<f4").tobytes(), np.asarray(result, "<f4").tobytes()])
    reply = subprocess.run([executable, name], input=request, stdout=subprocess.PIPE, check=True).stdout
    return int(np.frombuffer(reply[:4], "<i4")[0]), np.frombuffer(reply[4:], "<f4").copy()


def host_call(executable, name, bars, x=None, start=0, numbers=()):
    """A call the way the host does it: argument 1 (the series `x`, or the first of `numbers`) and the
    numbers present, the series filled before `start` with x[start], the result seeded with the filled
    series (NaN without one) and NaN before the returned index. Returns (index, values) or (-1, None)."""
    count = len(bars)
    numbers = list(numbers)
    arguments = (x is not None) + len(numbers)
    if x is not None:
        series = np.array(x, np.float32)
        if start >= 0:
            series[:start] = series[start] if start < count else NAN
        seed = series.copy()
    else:
        start = -1
        series = np.full(max(count, 1), NAN, np.float32)
        if numbers:
            series[0] = numbers.pop(0)
        seed = np.full(count, NAN, np.float32)
    param1 = np.append(series, NAN)[: max(count, 1)]
    padded = (numbers + [0.0, 0.0, 0.0])[:3]
    returned, values = raw_call(executable, name, bars, count, start, (1 << arguments) - 1, param1, padded,
                                seed)
    if returned < 0:
        return returned, None
    values[: min(returned, count)] = NAN
    return returned, values
