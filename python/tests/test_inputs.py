"""How the package converts what it is given, and what it hands back."""
import concurrent.futures

import numpy as np
import pandas as pd
import pytest

import barlines

SIGNALLING_NAN = np.array([0x7F800001], np.uint32).view(np.float32)[0]


def _bits(values):
    return np.asarray(values, np.float32).view(np.uint32)


def test_series_convert_to_float32_and_stay_untouched():
    x64 = np.array([0.1, 1e40, -3.3, 7.0, 2.5])
    integers = np.array([1, 2**24 + 1, -5, 0, 9], np.int64)
    strided = np.arange(10, dtype=np.float32)[::2]
    for x in (x64, integers, strided, pd.Series(x64), list(x64)):
        before = np.array(x, copy=True)
        line = barlines.A12(x, 1, start=2)
        with np.errstate(over="ignore"):
            expected = np.asarray(x).astype(np.float32)
        np.testing.assert_array_equal(line.values[2:], expected[2:])
        np.testing.assert_array_equal(np.asarray(x), before)  # the fill before the start is on a copy
    assert barlines.A12(x64, 1).values[1] == np.inf


def test_bit_patterns_pass_through():
    x = np.array([1.0, SIGNALLING_NAN, -0.0, np.inf], np.float32)
    np.testing.assert_array_equal(_bits(barlines.A12(x, 1).values), _bits(x))
    bars = np.zeros(4, barlines.BAR_DTYPE)
    bars["close"] = x
    np.testing.assert_array_equal(_bits(barlines.A1(bars).values), _bits(x))
    np.testing.assert_array_equal(_bits(barlines.A11(x, 1, start=1).values[2:]), _bits(x[1:3]))


def test_policy_before_the_start():
    x = np.array([np.nan, np.nan, 4.0, 8.0, 8.0, 8.0], np.float32)
    # A9 with N = 2 starts at index 1 from the seed R[0] = X[0], all of them filled with X[a] = 4: the
    # outputs stay 4 up to the start, then move to 8; NaN before the returned index.
    line = barlines.A9(x, 2, start=2)
    assert line.start == 3
    np.testing.assert_allclose(line.values[:5], [np.nan, np.nan, np.nan, 20 / 3, 68 / 9], rtol=1e-7)
    beyond = barlines.MYMAVAR(x, 2, start=6)
    assert beyond.start == 7 and np.isnan(beyond.values).all()
    empty = barlines.A9([], 3)
    assert empty.start == 2 and empty.values.shape == (0,) and empty.values.dtype == np.float32


def test_wrong_shapes_and_types_raise(sample_bars):
    close = sample_bars["close"].to_numpy()
    with pytest.raises(ValueError, match="1046 elements for 1047 bars"):
        barlines.TT(sample_bars, close[1:], 20)
    with pytest.raises(ValueError, match="shape"):
        barlines.A9(np.ones((3, 4)), 2)
    with pytest.raises(TypeError, match="real number"):
        barlines.A9(close, "5")
    with pytest.raises(TypeError):
        barlines.MYMAVAR(close, 5, start=1.5)
    with pytest.raises(ValueError, match="32 bits"):
        barlines.A12(close, 5, start=2**31)
    with pytest.raises(TypeError):
        barlines.A9(close)


@pytest.fixture
def frame():
    return pd.DataFrame({"date": ["2004-08-19", "2004-08-20", "2008-10-14"], "open": [1.5, 2.5, 3.5],
                         "high": [4.0, 5.0, 6.0], "low": [0.5, 1.0, 1.5], "close": [2.0, 3.0, 0.1],
                         "volume": [10, 20, 30], "amount": [7e9, 8e9, 9e9]})


def test_bars_map_columns_by_name(frame):
    records = barlines.bar_records(frame)
    assert list(records["stamp"]) == [20040819, 20040820, 20081014]
    for field, column in (("priceA", "open"), ("priceB", "high"), ("priceC", "low"), ("close", "close"),
                          ("extraA", "volume"), ("extraB", "amount")):
        np.testing.assert_array_equal(records[field], frame[column].to_numpy(np.float32))
    same = [frame.rename(columns=str.upper),
            frame.assign(date=pd.to_datetime(frame["date"])),
            frame.set_index(pd.to_datetime(frame["date"])).drop(columns="date"),
            frame.assign(date=[20040819, 20040820, 20081014]),
            frame.to_records(index=False),
            records]
    for bars in same:
        np.testing.assert_array_equal(barlines.bar_records(bars), records)
    assert list(barlines.A22(frame).values) == [20040820.0, 20040820.0, 20081014.0]


def test_bars_with_other_or_missing_columns(frame):
    records = barlines.bar_records(frame)
    renamed = frame.rename(columns={"date": "Datetime", "volume": "Vol", "amount": "turnover"})
    np.testing.assert_array_equal(barlines.bar_records(renamed), records)
    records = barlines.bar_records(frame.drop(columns=["volume", "amount", "date"]))
    assert np.isnan(records["extraA"]).all() and np.isnan(records["extraB"]).all()
    assert not records["stamp"].any()
    with pytest.raises(ValueError, match="a second volume column \\('vol' after 'volume'\\)"):
        barlines.A6(frame.assign(vol=frame["volume"]))
    with pytest.raises(ValueError, match="'close'"):
        barlines.A1(frame.drop(columns="close"))
    with pytest.raises(ValueError, match="date"):
        barlines.A1(frame.assign(date=["2004-08-19", None, "x"]))
    with pytest.raises(TypeError):
        barlines.A1(np.ones(3))


def test_concurrent_calls_keep_to_their_own_records(sample_bars):
    close = sample_bars["close"].to_numpy()
    periods = list(range(1, 41))
    expected = [barlines.A9(close, n).values for n in periods]
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        results = list(pool.map(lambda n: barlines.A9(close, n).values, periods * 4))
    for k, values in enumerate(results):
        np.testing.assert_array_equal(_bits(values), _bits(expected[k % len(periods)]))
