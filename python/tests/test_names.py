"""The readable names: one per export, from the export table, the same functions as the export names,
documented as their lines behave (checked here on series holding NaNs)."""
import inspect

import numpy as np
import pytest

import barlines


def test_every_export_has_its_readable_name():
    readable = [export.readable for export in barlines.EXPORTS]
    assert len(set(readable)) == len(readable) == len(barlines.EXPORTS)
    for export in barlines.EXPORTS:
        function = getattr(barlines, export.readable)
        assert getattr(barlines, export.name) is function and function.__name__ == export.readable
        assert barlines.FUNCTIONS[export.readable] is function
        assert export.readable in barlines.__all__ and export.name in barlines.__all__
    assert barlines.ema is barlines.A9 and barlines.sma_close is barlines.MYMACLOSE


@pytest.mark.parametrize("export", barlines.EXPORTS, ids=lambda export: export.readable)
def test_docstrings_say_what_when_nan_peers_and_show_an_example(export):
    doc = inspect.getdoc(getattr(barlines, export.readable))
    assert f"barlines.{export.name}(" in doc and "Example:" in doc
    if export.kind == "line":
        assert f"First valid index: {export.first_valid}" in doc and "NaN rule:" in doc
        assert "Beside TA-Lib and pandas:" in doc
    assert all(len(line) <= 100 for line in doc.splitlines())


def _with_nans(seed, count=300):
    generator = np.random.default_rng(seed)
    x = (100 + np.cumsum(generator.standard_normal(count))).astype(np.float32)
    x[generator.choice(count, 12, replace=False)] = np.nan
    x[0] = 1.0  # a number at the start: the rules below are those of NaNs after it
    return x


def _nan_from_first(x, n):
    """NaN for good from the first NaN the recursion reads: the seed X[N-2] or a later element."""
    nans = np.flatnonzero(np.isnan(x))
    return np.arange(len(x)) >= nans[nans >= n - 2][0]


def _nan_in_window(x, n):
    held = np.convolve(np.isnan(x).astype(int), np.ones(n, int))[: len(x)] > 0
    return held & (np.arange(len(x)) >= n - 1)


# What the docstrings say of NaN: (function, period, where the line is NaN from its start on).
NAN_RULES = [
    (barlines.sma, 5, _nan_in_window),
    (barlines.sma_padded, 5, _nan_in_window),
    (barlines.ema, 5, _nan_from_first),
    (barlines.alpha_smoother, 2, _nan_from_first),
    (barlines.shift, 3, lambda x, n: np.isnan(np.concatenate([np.ones(n, np.float32), x[:-n]]))),
    (barlines.highest, 7, lambda x, n: np.isnan(x)),
    (barlines.lowest, 0, lambda x, n: np.isnan(x)),
]


@pytest.mark.parametrize("function, n, expected", NAN_RULES, ids=[rule[0].__name__ for rule in NAN_RULES])
@pytest.mark.parametrize("seed", [1, 2])
def test_nan_rules_as_documented(function, n, expected, seed):
    x = _with_nans(seed)
    line = function(x, n, start=0)
    where = expected(x, n)
    np.testing.assert_array_equal(np.isnan(line)[line.start:], where[line.start:])


def test_highest_since_a_nan_start_is_nan_and_lowest_lets_nan_in():
    x = np.array([np.nan, 1, 2, 3, 2], np.float32)
    assert np.isnan(barlines.highest(x, 0, start=0)).all()
    lowest = barlines.lowest(np.array([5, 1, np.nan, 2, 3], np.float32), 0)
    np.testing.assert_array_equal(lowest, np.array([5, 1, np.nan, 2, 2], np.float32))
