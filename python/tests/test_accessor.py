"""frame.barlines: the line functions on a frame's bars, many lines at once, and one instrument at a time
in a long frame or a (symbol, date) panel, with the bits of the same calls on each instrument alone."""
import numpy as np
import pandas as pd
import pytest

import barlines


def _bits(values):
    return np.asarray(values, np.float32).view(np.uint32)


@pytest.fixture(scope="module")
def bars(sample_bars):
    return sample_bars.set_index(pd.to_datetime(sample_bars["date"])).drop(columns="date")


@pytest.fixture(scope="module")
def long_frame(bars):
    """Three instruments, their rows interleaved and each one's dates out of order in places."""
    parts = [bars.iloc[k * 300:(k + 1) * 300].reset_index().assign(symbol=symbol)
             for k, symbol in enumerate(["AAA", "BBB", "CCC"])]
    frame = pd.concat(parts, ignore_index=True)
    return frame.iloc[np.random.default_rng(3).permutation(len(frame))].reset_index(drop=True)


# (case, the accessor call, the same line by the function)
CALLS = [
    ("sma of the close", lambda f: f.barlines.sma(20), lambda b: barlines.sma(b["close"], 20)),
    ("of another column", lambda f: f.barlines.ema(12, of="volume"), lambda b: barlines.ema(b["volume"], 12)),
    ("of a series, with start", lambda f: f.barlines.highest(5, of=f["high"] * 2, start=3),
     lambda b: barlines.highest(b["high"] * 2, 5, start=3)),
    ("a function of the bars", lambda f: f.barlines.sma_close(20), lambda b: barlines.sma_close(b, 20)),
    ("bars and a series", lambda f: f.barlines.weighted(20), lambda b: barlines.TT(b, b["close"], 20)),
    ("a bar field, by its export name", lambda f: f.barlines.A2(), lambda b: barlines.high(b)),
]


@pytest.mark.parametrize("case, accessor, function", CALLS, ids=[case[0] for case in CALLS])
def test_accessor_calls_are_the_functions(bars, case, accessor, function):
    got, expected = accessor(bars), function(bars)
    assert got.name == expected.name and got.attrs["start"] == expected.attrs["start"]
    assert got.index is bars.index
    np.testing.assert_array_equal(_bits(got), _bits(expected))


def test_add_many_lines_at_once(bars):
    added = bars.barlines.add(ma20=lambda b: barlines.sma_close(b, 20), doubled=barlines.high(bars) * 2,
                              ema12=lambda b: barlines.ema(b["close"], 12))
    assert list(added.columns) == list(bars.columns) + ["ma20", "doubled", "ema12"] and "ma20" not in bars
    np.testing.assert_array_equal(_bits(added["ma20"]), _bits(barlines.MYMACLOSE(bars, 20)))
    np.testing.assert_array_equal(_bits(added["ema12"]), _bits(barlines.A9(bars["close"], 12)))


def _alone(long_frame, symbol, function):
    """The line on one instrument's bars alone, in the long frame's row order."""
    part = long_frame[long_frame["symbol"] == symbol]
    return part.index, np.asarray(function(part.set_index("date").sort_index()).reindex(part["date"]))


# (case, the call on the long frame, the same line on one instrument's bars, sorted and on a date index)
BY_INSTRUMENT = [
    ("a function of the bars", lambda f: f.barlines.sma_close(10, by="symbol"), lambda b: barlines.sma_close(b, 10)),
    ("a function of a column", lambda f: f.barlines.ema(7, of="volume", by="symbol"),
     lambda b: barlines.ema(b["volume"], 7)),
    ("add", lambda f: f.barlines.add(line=lambda b: barlines.ema(barlines.sma_close(b, 10), 5), by="symbol")["line"],
     lambda b: barlines.ema(barlines.sma_close(b, 10), 5)),
]


@pytest.mark.parametrize("dates", ["index", "column"])
@pytest.mark.parametrize("case, call, alone", BY_INSTRUMENT, ids=[case[0] for case in BY_INSTRUMENT])
def test_by_instrument_in_a_long_frame(long_frame, dates, case, call, alone):
    """Each instrument's rows are out of date order: every form takes them in date order."""
    frame = long_frame.set_index("date") if dates == "index" else long_frame
    with pytest.warns(barlines.OrderWarning):
        got = call(frame)
    assert got.index is frame.index or got.index.equals(frame.index)
    for symbol in ("AAA", "BBB", "CCC"):
        rows, expected = _alone(long_frame, symbol, alone)
        np.testing.assert_array_equal(_bits(got.to_numpy()[rows]), _bits(expected))


def test_by_a_level_of_a_panel(long_frame):
    panel = long_frame.set_index(["symbol", "date"]).sort_index()
    with pytest.raises(ValueError, match="by='symbol'"):
        panel.barlines.sma(20)
    got = panel.barlines.sma(20, by="symbol")
    for symbol in ("AAA", "BBB"):
        expected = barlines.sma(panel.loc[symbol, "close"], 20)
        np.testing.assert_array_equal(_bits(got.loc[symbol]), _bits(expected))


def test_formula_text_and_unknown_names(bars):
    if callable(getattr(barlines, "formula", None)):
        added = bars.barlines.add(ma20="MYMACLOSE(20)", ema="A9(A1, 12)")
        np.testing.assert_array_equal(_bits(added["ma20"]), _bits(barlines.MYMACLOSE(bars, 20)))
        np.testing.assert_array_equal(_bits(added["ema"]), _bits(barlines.A9(barlines.A1(bars), 12)))
    else:
        with pytest.raises(TypeError, match="formula text needs barlines.formula"):
            bars.barlines.add(ma20="MYMACLOSE(20)")
    with pytest.raises(KeyError, match="no column 'closing'"):
        bars.barlines.sma(5, of="closing")
    with pytest.raises(KeyError, match="by='sym' is neither a column nor an index level"):
        bars.barlines.sma(5, by="sym")
