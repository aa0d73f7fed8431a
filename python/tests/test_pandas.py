"""The lines agree with pandas' own computations on the sample bars, within float tolerance (pandas works
in double precision, the library sums and stores in single precision)."""
import numpy as np
import pandas as pd
import pytest

import barlines
from conftest import line_parts

TOLERANCE = {"rtol": 1e-5, "atol": 0}


@pytest.fixture(scope="module")
def close(sample_bars):
    return sample_bars["close"].astype(np.float32)


def _valid(line):
    values, start = line_parts(line)
    return values[start:]


@pytest.mark.parametrize("n", [1, 5, 20, 200])
def test_averages_are_rolling_means(sample_bars, close, n):
    expected = close.rolling(n).mean().to_numpy()
    np.testing.assert_allclose(_valid(barlines.MYMACLOSE(sample_bars, n)), expected[n - 1:], **TOLERANCE)
    np.testing.assert_allclose(_valid(barlines.A8(close, n)), expected[n - 1:], **TOLERANCE)
    start = 37
    line = barlines.MYMAVAR(close, n, start=start)
    assert line.attrs["start"] == start + n - 1
    np.testing.assert_allclose(_valid(line), close[start:].rolling(n).mean().to_numpy()[n - 1:], **TOLERANCE)


@pytest.mark.parametrize("n, start", [(1, 0), (3, 0), (20, 0), (20, 100), (0, 0), (0, 250)])
def test_extremes_are_rolling_max_and_min(close, n, start):
    tail = close[start:]
    windows = tail.expanding() if n == 0 else tail.rolling(n, min_periods=1)
    for function, expected in ((barlines.A12, windows.max()), (barlines.A13, windows.min())):
        line = function(close, n, start=start)
        assert line.attrs["start"] == start
        np.testing.assert_array_equal(_valid(line), expected.to_numpy(np.float32))


@pytest.mark.parametrize("n, start", [(1, 0), (10, 0), (10, 33)])
def test_shift_is_pandas_shift(close, n, start):
    line = barlines.A11(close, n, start=start)
    assert line.attrs["start"] == start + n
    expected = close.where(close.index >= start).shift(n)
    np.testing.assert_array_equal(line.to_numpy(), expected.to_numpy(np.float32))


# The smoothers' first step reads the seed, X[N-2]: pandas' recursion started there, at its own value.
@pytest.mark.parametrize("function, arguments, alpha", [
    (barlines.A9, (12,), 2 / 13), (barlines.A9, (2,), 2 / 3), (barlines.A9, (50,), 2 / 51),
    (barlines.A10, (10, 1), 1 / 10), (barlines.A10, (7, 3), 3 / 7),
])
def test_smoothers_are_ewm_without_adjustment(close, function, arguments, alpha):
    n = arguments[0]
    line = function(close, *arguments)
    assert line.attrs["start"] == n - 1
    expected = close[n - 2:].ewm(alpha=alpha, adjust=False).mean().to_numpy()[1:]
    np.testing.assert_allclose(_valid(line), expected, **TOLERANCE)


def test_weighted_line_is_a_weighted_rolling_sum(sample_bars, close):
    line = barlines.TT(sample_bars, close, 20)
    prices = sample_bars[["open", "high", "low", "close"]].astype(np.float32).astype(float)
    weighted_price = (3 * prices["close"] + prices["low"] + prices["open"] + prices["high"]) / 6
    older = close.astype(float).rolling(19).apply(lambda w: np.dot(w, np.arange(1, 20)), raw=True)
    expected = (20 * weighted_price + older.shift(1)) / 210
    np.testing.assert_allclose(_valid(line), expected[20:], **TOLERANCE)
