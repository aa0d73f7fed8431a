"""Lines are float32 ndarrays carrying their start and name; a series without a start is valid from its
first element that is no NaN; a series beside bars is aligned on their index or refused."""
import pickle

import numpy as np
import pandas as pd
import pytest

import barlines
from conftest import line_parts


def _bits(values):
    return np.asarray(values, np.float32).view(np.uint32)


@pytest.fixture(scope="module")
def close(sample_bars):
    return sample_bars["close"]


# Series with leading NaNs whose start is lost or never given: (case, the series made of the close).
LEADING_NANS = [
    ("rolling mean", lambda c: c.rolling(9).mean()),
    ("a line stored in a DataFrame column", lambda c: pd.DataFrame({"ma": barlines.sma(c, 9)})["ma"]),
    ("a line times one, as numpy", lambda c: np.asarray(barlines.sma(c.to_numpy(), 9)) * 1),
    ("a list", lambda c: [np.nan] * 8 + list(c[8:])),
    # pandas keeps a barlines Series' attrs["start"] (here 4) through these, while the NaNs move on
    ("shift() of a line", lambda c: barlines.sma(c, 5).shift(4)),
    ("diff() of a line", lambda c: barlines.sma(c, 5).diff()),
    ("where() of a line", lambda c: barlines.sma(c, 5).where(lambda s: s.index >= 30)),
    ("a Line's NaN head", lambda c: np.maximum(barlines.sma(c.to_numpy(np.float32), 5),
                                               barlines.shift(c.to_numpy(np.float32), 9))),
]


@pytest.mark.parametrize("case, make", LEADING_NANS, ids=[case[0] for case in LEADING_NANS])
def test_a_series_without_start_starts_at_its_first_number(close, case, make):
    x = make(close)
    first = int(np.flatnonzero(~np.isnan(np.asarray(x, np.float64)))[0])
    values, start = line_parts(barlines.ema(x, 12))
    expected, expected_start = line_parts(barlines.ema(x, 12, start=first))
    assert start == expected_start == first + 11 and not np.isnan(values[start:]).any()
    np.testing.assert_array_equal(_bits(values), _bits(expected))


def test_an_explicit_or_carried_start_rules(close):
    x = close.rolling(9).mean().to_numpy()
    asked = barlines.ema(x, 5, start=0)  # as asked: the NaN the seed X[3] holds carried for good
    assert asked.start == 4 and np.isnan(asked).all()
    line = barlines.sma(close.to_numpy(np.float32), 5, start=3)
    assert line.start == 7 and barlines.shift(line, 1).start == 8  # the Line's start, not its first number
    series = barlines.sma(close, 5)
    series.attrs["start"] = 10
    assert barlines.shift(series, 1).attrs["start"] == 11
    # where the carried start holds NaN, the first number after it; an explicit start as asked
    series.iloc[10:13] = np.nan
    assert barlines.shift(series, 1).attrs["start"] == 14 and barlines.shift(series, 1, start=10).attrs["start"] == 11


def test_all_nan_series_keeps_its_start():
    line = barlines.ema(np.full(5, np.nan, np.float32), 2)
    assert line.start == 1 and np.isnan(line).all()
    assert barlines.ema(barlines.Line(np.full(5, np.nan, np.float32), 3), 2).start == 4


def test_lines_are_ndarrays_that_peers_take(close):
    line = barlines.sma(close.to_numpy(np.float32), 5)
    assert isinstance(line, np.ndarray) and line.dtype == np.float32 and line.flags.c_contiguous
    assert type(line.mean()) is not barlines.Line and np.isnan(line.mean()) and line[4:].mean() > 0
    assert line.tolist()[4] == float(line[4]) and line.astype(np.float64).dtype == np.float64
    copy = line.copy()
    assert copy.start == 5 - 1 and copy.name == line.name and not np.shares_memory(copy, line)
    assert type(np.asarray(line)) is np.ndarray
    np.testing.assert_array_equal(_bits(pd.Series(line)), _bits(line))
    # what ta-lib-python does with its input: a C-contiguous double array by the buffer protocol
    assert memoryview(line.astype(np.float64)).c_contiguous
    again = pickle.loads(pickle.dumps(line))
    assert again.start == line.start and again.name == line.name
    np.testing.assert_array_equal(_bits(again), _bits(line))


def test_arithmetic_keeps_the_larger_start(close):
    x = close.to_numpy(np.float32)
    short, long = barlines.sma(x, 5), barlines.sma(x, 20)
    cases = [short - long, long - short, short * 2, 1 - long, -long, np.maximum(short, long), np.sqrt(long),
             (short + long) / 2]
    for result in cases:
        assert isinstance(result, barlines.Line) and result.dtype == np.float32 and result.name is None
    assert [result.start for result in cases] == [19, 19, 4, 19, 19, 19, 19, 19]
    assert type(short > long) is np.ndarray and short.sum().shape == ()
    out = np.empty_like(short)
    np.add(short, long, out=out)
    assert out.start == 19
    assert short[10:].start == 0 and short[2:].start == 2 and long[-5:].start == 0
    assert type(short[[1, 2]]) is np.ndarray and type(short[::2]) is np.ndarray


def test_a_series_beside_bars_is_aligned_on_their_index(sample_bars):
    bars = sample_bars.set_index(pd.to_datetime(sample_bars["date"])).drop(columns="date")
    volume = bars["volume"]
    expected = barlines.weighted(bars, volume, 20)
    aligned = barlines.weighted(bars, volume.iloc[::-1], 20)
    np.testing.assert_array_equal(_bits(aligned), _bits(expected))
    assert aligned.index is bars.index
    with pytest.raises(ValueError, match="lacks 1 of the bars' labels"):
        barlines.weighted(bars, volume.rename(index={volume.index[3]: pd.Timestamp("1999-01-01")}), 20)
    with pytest.raises(ValueError, match="is not the bars'"):
        barlines.weighted(bars, volume.iloc[1:], 20)
    # a numpy array beside a frame goes row by row
    np.testing.assert_array_equal(_bits(barlines.weighted(bars, volume.to_numpy(), 20)), _bits(expected))


@pytest.mark.parametrize("make", [list, lambda v: np.array(v, dtype=object)], ids=["list", "object array"])
def test_integers_beyond_64_bits_round_as_numbers(make):
    line = barlines.highest(make([1, 10**30, 10**400]), 1)
    np.testing.assert_array_equal(line, np.array([1, 1e30, np.inf], np.float32))
