"""What each kind of input gives back (a Line for numpy, a Series on the caller's index for pandas, in the
caller's order) and what the package refuses, as the command refuses the same data in a file."""
import warnings

import numpy as np
import pandas as pd
import pytest

import barlines

ROWS = 64


def _bits(values):
    return np.asarray(values, np.float32).view(np.uint32)


@pytest.fixture(scope="module")
def frame():
    """Random bars with every field distinct, on a daily DatetimeIndex."""
    generator = np.random.default_rng(7)
    close = 100 + np.cumsum(generator.standard_normal(ROWS))
    return pd.DataFrame({"open": close + generator.random(ROWS), "high": close + 2, "low": close - 2,
                         "close": close, "volume": generator.integers(1, 10**6, ROWS),
                         "amount": generator.random(ROWS) * 1e9},
                        index=pd.date_range("2021-03-01", periods=ROWS, freq="D", name="date"))


def _expected(frame, function):
    """The function on the bars in date order, through prepared records."""
    return function(barlines.bar_records(frame.sort_index()))


# (case, the input made of the frame, the function of it, how the result maps to the date-ordered one)
SHAPES = [
    ("DataFrame", lambda f: f, lambda b: barlines.MYMACLOSE(b, 5), slice(None)),
    ("integer columns", lambda f: f.astype({"close": np.int64, "high": np.int32}),
     lambda b: barlines.TT(b, barlines.A6(b), 3), slice(None)),
    ("newest first", lambda f: f.iloc[::-1], lambda b: barlines.A9(barlines.A1(b), 4), slice(None, None, -1)),
    ("unsorted", lambda f: f.iloc[np.r_[5:ROWS, 0:5]], lambda b: barlines.A12(barlines.A2(b), 6),
     np.r_[5:ROWS, 0:5]),
    ("date column", lambda f: f.reset_index().iloc[::-1], lambda b: barlines.A22(b), slice(None, None, -1)),
    ("date strings", lambda f: f.reset_index().assign(date=lambda d: d["date"].dt.strftime("%Y-%m-%d")),
     lambda b: barlines.A13(barlines.A3(b), 3), slice(None)),
]


@pytest.mark.parametrize("case, make, compute, caller_order", SHAPES, ids=[case[0] for case in SHAPES])
def test_frames_give_series_in_the_callers_order(frame, case, make, compute, caller_order):
    given = make(frame)
    expected = compute(barlines.bar_records(frame.astype({"close": np.int64, "high": np.int32}))
                       if case == "integer columns" else barlines.bar_records(frame))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        line = compute(given)
    reordered = case in ("newest first", "unsorted", "date column")
    assert {w.category for w in caught} == ({barlines.OrderWarning} if reordered else set())
    assert isinstance(line, pd.Series) and line.index is given.index and line.dtype == np.float32
    assert line.attrs["start"] == expected.start and line.name == expected.name
    np.testing.assert_array_equal(_bits(line), _bits(expected.values[caller_order]))


def test_series_and_arrays(frame):
    close = frame["close"]
    series = barlines.A9(close, 4)
    assert isinstance(series, pd.Series) and series.index is close.index and series.name == "A9(close, 4)"
    line = barlines.A9(close.to_numpy(np.float32), 4)
    assert isinstance(line, barlines.Line) and line.name == "A9(X, 4)"
    np.testing.assert_array_equal(_bits(series), _bits(line))
    # float64 rounds to float32 on the way in: the same line as from the rounded values
    np.testing.assert_array_equal(_bits(barlines.A9(close.to_numpy(), 4)), _bits(line))
    # a Series from barlines passed back brings its start, as a Line does
    assert barlines.A9(barlines.MYMACLOSE(frame, 5), 3).attrs["start"] == 4 + 2
    shuffled = close.iloc[::-1]
    with pytest.warns(barlines.OrderWarning):
        backwards = barlines.A9(shuffled, 4)
    np.testing.assert_array_equal(_bits(backwards), _bits(line.values[::-1]))


def test_line_is_an_array(frame):
    line = barlines.MYMACLOSE(barlines.bar_records(frame), 5)
    assert isinstance(line, np.ndarray) and np.shares_memory(np.asarray(line), line.values)
    assert type(line.values) is np.ndarray and len(line) == ROWS and line.start == 4
    assert line[4] == line.values[4] and np.isnan(line[:4]).all() and list(line)[5] == line.values[5]
    difference = line - barlines.A1(barlines.bar_records(frame))
    assert isinstance(difference, barlines.Line) and difference.dtype == np.float32
    assigned = frame.assign(ma=line)
    np.testing.assert_array_equal(_bits(assigned["ma"]), _bits(line))
    series = line.to_series(frame.index)
    assert series.name == "MYMACLOSE(5)" and series.attrs["start"] == 4 and series.index is frame.index


def test_only_the_fields_an_export_reads_are_converted(frame):
    """A call on a frame converts only the fields its line reads, into records an earlier call filled:
    each line must equal the one computed from every field."""
    other = frame * 3 + 1
    for export in barlines.EXPORTS:
        function = getattr(barlines, export.name)
        if export.kind != "line" or export.bars != "read":
            continue
        arguments = {"none": (), "number": (4,)}.get(export.arguments, (frame["close"] - 1, 4))
        function(other, *arguments)  # leaves other bars in the thread's records
        expected = function(barlines.bar_records(frame), *arguments)
        np.testing.assert_array_equal(_bits(function(frame, *arguments)), _bits(expected), err_msg=export.name)


def test_timezone_aware_times_keep_their_local_date():
    times = pd.DatetimeIndex(["2024-01-01 23:30", "2024-01-02 00:30", "2024-01-02 09:00"])
    times = times.tz_localize("Asia/Tokyo")
    bars = pd.DataFrame({"open": 1.0, "high": 2.0, "low": 0.5, "close": 1.5}, index=times)
    assert list(barlines.bar_records(bars)["stamp"]) == [20240101, 20240102, 20240102]
    assert list(barlines.bar_records(bars.reset_index().rename(columns={"index": "time"}))["stamp"]) == \
        [20240101, 20240102, 20240102]


def test_date_and_time_columns_order_intraday_bars():
    bars = pd.DataFrame({"date": ["2024-01-02"] * 3, "time": ["10:00", "09:30", "9:45:30"],
                         "open": 1.0, "high": 2.0, "low": 0.5, "close": [3.0, 1.0, 2.0]})
    with pytest.warns(barlines.OrderWarning, match="sorted"):
        records = barlines.bar_records(bars)
    assert list(records["close"]) == [1.0, 2.0, 3.0] and set(records["stamp"]) == {20240102}
    with pytest.raises(ValueError, match="a second bar at 2024-01-02 09:30:00"):
        barlines.A1(bars.assign(time=["09:30", "10:00", "09:30"]))


def _bars(**columns):
    base = {"date": ["2024-01-02", "2024-01-03"], "open": [1.0, 2.0], "high": [2.0, 3.0], "low": [0.5, 1.0],
            "close": [1.5, 2.5]}
    return pd.DataFrame({**base, **columns})


def _structured(dates):
    prices = [(name, "f4") for name in ("open", "high", "low", "close")]
    bars = np.zeros(len(dates), [("date", "datetime64[D]")] + prices)
    bars["date"] = dates
    return bars


def _panel():
    dates = pd.date_range("2024-01-01", periods=30, freq="D")
    frames = [pd.DataFrame({"open": 10.0 + k, "high": 11.0 + k, "low": 9.0 + k,
                            "close": np.linspace(10, 20, 30) + k, "symbol": symbol, "date": dates})
              for k, symbol in enumerate(["AAA", "BBB"])]
    return pd.concat(frames).set_index(["symbol", "date"])


# (case, the call, the error, the text the message must hold)
REFUSED = [
    ("close and Close", lambda: barlines.A1(_bars(Close=[1.0, 2.0])), ValueError,
     "a second close column ('Close' after 'close')"),
    ("Date and date", lambda: barlines.A1(_bars(Date=["2024-01-04", "2024-01-05"])), ValueError,
     "a second date column"),
    ("float dates", lambda: barlines.A1(_bars(date=[20240101.0, 20240102.0])), ValueError,
     "column 'date' holds float64 values, not dates"),
    ("year 300000", lambda: barlines.A1(_structured(["2024-01-02", "300000-01-01"])), ValueError,
     "column 'date': 300000-01-01 is out of range"),
    ("no such day", lambda: barlines.A1(_bars(date=[20240102, 20240230])), ValueError, "20240230 is not a date"),
    ("unreadable date", lambda: barlines.A1(_bars(date=["2024-01-02", "02.01.2024x"])), ValueError,
     "column 'date': '02.01.2024x' is not a date"),
    ("missing date", lambda: barlines.A1(_bars(date=["2024-01-02", None])), ValueError, "'None' is not a date"),
    ("NaT", lambda: barlines.A1(_bars(date=pd.to_datetime(["2024-01-02", None]))), ValueError,
     "no date at row 1"),
    ("duplicated index",
     lambda: barlines.A1(_bars().set_index(pd.to_datetime(["2024-01-02"] * 2)).drop(columns="date")),
     ValueError, "the index: a second bar at 2024-01-02 00:00:00 (row 1; the first is row 0)"),
    ("text prices", lambda: barlines.A1(_bars(close=["1.5", "2.5"])), TypeError,
     "column 'close' holds object values, not numbers"),
    ("bool series", lambda: barlines.A9(np.array([True, False]), 1), TypeError, "holds bool values"),
    ("datetime series", lambda: barlines.A9(pd.Series(pd.to_datetime(["2024-01-02"])), 1), TypeError,
     "holds datetime64[ns] values"),
    ("string series", lambda: barlines.A9(np.array(["1.5"]), 1), TypeError, "holds <U3 values"),
    ("None in a series", lambda: barlines.A9([1.0, None], 1), TypeError, "holds object values"),
    ("wrong length", lambda: barlines.TT(_bars(), [1.0, 2.0, 3.0], 2), ValueError, "3 elements for 2 bars"),
    ("period beyond 64 bits", lambda: barlines.MYMACLOSE(_bars(), 10**400), ValueError,
     "the period n = 1000"),
    ("period rounded once", lambda: barlines.MYMACLOSE(_bars(), 2**54 + 2**30 + 1), ValueError,
     "converts to -2147483648"),
    ("bool period", lambda: barlines.A9([1.0], True), TypeError, "must be a real number"),
    ("a MultiIndex panel as bars", lambda: barlines.sma_close(_panel(), 5), ValueError,
     "by='symbol'"),
    ("a MultiIndex series", lambda: barlines.sma(_panel()["close"], 5), ValueError, "holds many instruments"),
    ("a DataFrame as a series", lambda: barlines.sma(_panel().reset_index(), 5), TypeError,
     "a DataFrame, not a series: pass one column"),
    ("a Series as bars", lambda: barlines.sma_close(_panel().reset_index()["close"], 5), TypeError,
     "bars: a Series ('close'), not bars"),
]


@pytest.mark.parametrize("case, call, error, message", REFUSED, ids=[case[0] for case in REFUSED])
def test_refused_inputs(case, call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)


def test_periods_beyond_the_float_range_follow_the_library():
    x = np.arange(10, dtype=np.float32)
    since_start = barlines.A12(x, 0)
    for period in (10**400, 2**64, 1e300):
        np.testing.assert_array_equal(_bits(barlines.A12(x, period)), _bits(since_start))
    assert "converts to 0" in str(pytest.raises(ValueError, barlines.A9, x, 10**400).value)


def test_stamps_of_every_day_of_the_years_1000_to_9999():
    """The stamps' calendar arithmetic against numpy's calendar, day by day, from a nanosecond column and
    from a day column, the times of day rounded down."""
    days = np.arange(np.datetime64("1000-01-01"), np.datetime64("10000-01-01"))
    months = days.astype("datetime64[M]")
    expected = ((months.astype(np.int64) // 12 + 1970) * 10000 + (months.astype(np.int64) % 12 + 1) * 100
                + (days - months).astype(np.int64) + 1)
    bars = np.zeros(len(days), [("date", "datetime64[s]"), ("open", "f4"), ("high", "f4"), ("low", "f4"),
                                ("close", "f4")])
    bars["date"] = days + np.timedelta64(86399, "s")
    np.testing.assert_array_equal(barlines.bar_records(bars)["stamp"], expected)
    nanoseconds = (days >= np.datetime64("1678-01-01")) & (days < np.datetime64("2262-01-01"))
    recent = pd.DataFrame({"open": 1.0, "high": 1.0, "low": 1.0, "close": 1.0},
                          index=pd.DatetimeIndex(days[nanoseconds]))
    np.testing.assert_array_equal(barlines.bar_records(recent)["stamp"], expected[nanoseconds])
