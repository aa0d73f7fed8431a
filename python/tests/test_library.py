"""The package's lines equal the library's, called directly through the reference, to the bit."""
import ctypes

import numpy as np
import pandas as pd
import pytest

import barlines
from conftest import host_call, line_parts, reference_bars

INF = float("inf")
NAN = float("nan")

# (function, arguments after the bars or the series, start of the series); the series is the close,
# except where a case names another.
CASES = [
    ("A1", (), None), ("A2", (), None), ("A3", (), None), ("A4", (), None), ("A5", (), None),
    ("A6", (), None), ("A22", (), None),
    ("MYMACLOSE", (1,), None), ("MYMACLOSE", (5,), None), ("MYMACLOSE", (3.9,), None),
    ("MYMACLOSE", (2000,), None), ("MYMACLOSE", (2**32 + 512,), None),
    ("MYMACLOSE_CALC_PREV", (5,), None), ("MYMACLOSE_CALC_PREV", (0.5,), None),
    ("MYMACLOSE_CALC_PREV", (-2**31,), None),
    ("MYMAVAR", (10,), 0), ("MYMAVAR", (3,), 2), ("MYMAVAR", (5,), 1046), ("MYMAVAR", (5,), 5000),
    ("MYMAVAR_CALC_PREV", (10,), 0), ("MYMAVAR_CALC_PREV", (NAN,), 3),
    ("A8", (3,), 2), ("A8", (20,), 0), ("A8", (1,), 1047),
    ("A9", (1,), 0), ("A9", (2,), 3), ("A9", (12,), 0), ("A9", (5,), 30), ("A9", (12,), 1047),
    ("A10", (3, 1), 0), ("A10", (10, 2), 4), ("A10", (5, 0), 0), ("A10", (4, -3), 0),
    ("A10", (7, -2**31 + 2), 0), ("A10", (2, 5), 0),
    ("A7", (1,), 0), ("A7", (2,), 6), ("A7", (3,), 0),
    ("A11", (1,), 0), ("A11", (3,), 2), ("A11", (2000,), 0),
    ("A12", (0,), 0), ("A12", (1,), 3), ("A12", (3,), 0), ("A12", (20,), 5), ("A12", (0.5,), 7),
    ("A12", (NAN,), 0), ("A12", (2**31 - 128,), 1),
    ("A13", (0,), 0), ("A13", (3,), 0), ("A13", (20,), 5), ("A13", (INF,), 2), ("A13", (0,), 1047),
    ("TT", (20,), 0), ("TT", (5,), 30), ("TT", (1,), 0), ("TT", (25,), 0), ("TT", (3,), 1040),
]


def _exports():
    return {export.name: export for export in barlines.EXPORTS}


def _python_call(name, frame, series, numbers, start):
    export = _exports()[name]
    if export.arguments in ("none", "number"):
        return getattr(barlines, name)(frame, *numbers)
    arguments = (frame, series) if export.bars == "read" else (series,)
    return getattr(barlines, name)(*arguments, *numbers, start=start)


def _bits(values):
    return np.asarray(values, np.float32).view(np.uint32)


def test_every_export_has_a_case():
    assert {name for name, _, _ in CASES} == set(_exports())


@pytest.fixture(scope="module")
def series(sample_bars):
    """Close and, for the series functions, a series with NaNs, infinities and signed zeros in it."""
    close = sample_bars["close"].to_numpy(np.float32)
    awkward = close.copy()
    awkward[[40, 41, 300]] = np.nan
    awkward[[100, 500]] = [np.inf, -np.inf]
    awkward[[600, 601, 602]] = [0.0, -0.0, 0.0]
    return {"close": close, "awkward": awkward}


@pytest.mark.parametrize("name, numbers, start, kind",
                         [case + ("close",) for case in CASES]
                         + [case + ("awkward",) for case in CASES if case[2] is not None])
def test_equals_library(reference_executable, sample_bars, series, kind, name, numbers, start):
    bars = reference_bars(sample_bars)
    x = series[kind]
    takes_series = start is not None
    expected_index, expected = host_call(reference_executable, name, bars, x if takes_series else None,
                                         start if takes_series else 0, numbers)
    if _exports()[name].kind == "companion":
        assert _python_call(name, sample_bars, x, numbers, start) == expected_index
        return
    values, line_start = line_parts(_python_call(name, sample_bars, x, numbers, start))
    assert line_start == expected_index
    assert values.dtype == np.float32 and values.flags.c_contiguous
    np.testing.assert_array_equal(_bits(values), _bits(expected))


@pytest.fixture(scope="module")
def long_bars(sample_bars):
    """The sample six times over, on fresh dates: longer than the lines computed in the thread's scratch,
    so that their series are passed where they are or filled into arrays of their own."""
    frame = pd.concat([sample_bars] * 6, ignore_index=True)
    frame["date"] = pd.date_range("1990-01-01", periods=len(frame), freq="D").strftime("%Y-%m-%d")
    return frame


# A line that reads its seed (A9), ones that do not (MYMAVAR, A11; A8 reads the fill before the start),
# one reading the bars too (TT).
@pytest.mark.parametrize("name, numbers, start", [
    ("MYMAVAR", (20,), 0), ("MYMAVAR", (20,), 37), ("A9", (12,), 0), ("A9", (12,), 37), ("A11", (3,), 100),
    ("A8", (50,), 37),
    ("TT", (20,), 0), ("TT", (5,), 30),
])
def test_long_lines_equal_library(reference_executable, long_bars, name, numbers, start):
    x = long_bars["close"].to_numpy(np.float32)
    expected_index, expected = host_call(reference_executable, name, reference_bars(long_bars), x, start, numbers)
    values, line_start = line_parts(_python_call(name, long_bars, x, numbers, start))
    assert line_start == expected_index
    np.testing.assert_array_equal(_bits(values), _bits(expected))
    np.testing.assert_array_equal(x, long_bars["close"].to_numpy(np.float32))  # the series untouched


@pytest.mark.parametrize("name, numbers, start, reason", [
    ("MYMACLOSE", (0,), None, "converts to 0"), ("MYMACLOSE", (0.9,), None, "converts to 0"),
    ("MYMACLOSE", (2**31,), None, "converts to -2147483648"), ("MYMAVAR", (-0.2,), 0, "converts to 0"),
    ("A8", (-4,), 0, "converts to -4"), ("A9", (NAN,), 0, "converts to 0"),
    ("A10", (INF, 1), 0, "converts to 0"), ("A7", (0.3,), 0, "converts to 0"),
    ("A11", (2**32,), 0, "converts to 0"), ("A12", (-1.7,), 0, "converts to -1"),
    ("TT", (-2**31 - 256,), 0, None),  # wraps to a positive period
    ("MYMAVAR", (5,), -1, "negative start (-1)"), ("A13", (3,), -7, "negative start (-7)"),
])
def test_refused_calls_raise_with_the_reason(reference_executable, sample_bars, name, numbers, start, reason):
    bars = reference_bars(sample_bars)
    close = sample_bars["close"].to_numpy(np.float32)
    takes_series = start is not None
    index, _ = host_call(reference_executable, name, bars, close if takes_series else None,
                         start if takes_series else 0, numbers)
    if reason is None:  # accepted by the library, so accepted by the package
        assert index >= 0 and line_parts(_python_call(name, sample_bars, close, numbers, start))[1] == index
        return
    assert index == -1
    with pytest.raises(ValueError, match=name) as refusal:
        _python_call(name, sample_bars, close, numbers, start)
    assert reason in str(refusal.value)


def test_line_as_argument_passes_its_start(sample_bars):
    average = barlines.MYMACLOSE(barlines.bar_records(sample_bars), 10)
    smoothed = barlines.A9(average, 5)
    explicit = barlines.A9(average.values, 5, start=average.start)
    assert smoothed.start == explicit.start == 9 + 4
    np.testing.assert_array_equal(smoothed.values, explicit.values)
    assert not np.isnan(smoothed.values[13:]).any()
    assert barlines.A9(average, 5, start=20).start == 24
