"""frame.barlines: the line functions on a DataFrame of bars, many lines at once, and by instrument."""
import inspect
import warnings

import numpy as np

from ._bars import OrderWarning, dates_in_order

try:
    import pandas as pd
except ImportError:  # numpy alone: no accessor
    pd = None


def _column(frame, of):
    """The series `of` names: a column (matched without regard to case when no column has that exact
    name), or a Series or array given as it is."""
    if not isinstance(of, str):
        return of
    if of in frame.columns:
        return frame[of]
    found = [name for name in frame.columns if str(name).lower() == of.lower()]
    if len(found) != 1:
        listed = ", ".join(map(str, frame.columns))
        raise KeyError(f"no column {of!r} (columns: {listed})" if not found else
                       f"{len(found)} columns named {of!r} in other cases: {', '.join(map(str, found))}")
    return frame[found[0]]


def _date_order(bars):
    """The permutation that puts a frame of bars with a date column in date order (None when it is in
    order, its index holds the dates, which a Series brings along, or it is no frame of bars)."""
    if bars.index.dtype.kind == "M":
        return None
    try:
        return dates_in_order(bars)[1]
    except (ValueError, TypeError):  # no bars: no open, high and low, or no dates to read
        return None


def _groups(frame, by):
    """(rows, the instrument's bars) for each instrument of `by`, a column or an index level, in order of
    first appearance, the bars in date order (and their rows with them), so that lines made of lines see
    them so too; an index level is dropped from the bars' index, leaving the dates."""
    levels = [name for name in frame.index.names if name is not None]
    if by in levels:
        grouped = frame.groupby(level=by, sort=False)
        drop = frame.index.nlevels > 1
    elif by in frame.columns:
        grouped, drop = frame.groupby(by, sort=False), False
    else:
        raise KeyError(f"by={by!r} is neither a column nor an index level (columns: "
                       f"{', '.join(map(str, frame.columns))}; index levels: {', '.join(map(str, levels)) or 'none'})")
    rows = grouped.indices
    for key, part in grouped:
        part = part.droplevel(by) if drop else part
        order = _date_order(part) if part.index.dtype.kind != "M" else \
            None if part.index.is_monotonic_increasing else np.argsort(part.index, kind="stable")
        yield (rows[key], part) if order is None else (rows[key][order], part.iloc[order])


def _by_instrument(frame, by, compute):
    """`compute(bars)` for each instrument, its rows put back in the frame's order: a float32 Series on
    the frame's index (without attrs['start'], which differs between instruments), or a DataFrame of such
    columns where `compute` returns frames."""
    computed = []
    reordered = False
    for rows, part in _groups(frame, by):
        reordered = reordered or (len(rows) > 1 and (rows[1:] < rows[:-1]).any())
        computed.append((rows, compute(part)))
    if reordered:
        warnings.warn(f"bars: an instrument of {by!r} not in date order: each taken in date order (the results "
                      "keep the frame's order)", OrderWarning, stacklevel=4)
    if computed and hasattr(computed[0][1], "columns"):
        return pd.DataFrame({name: _scatter(frame, [(rows, part[name]) for rows, part in computed], name)
                             for name in computed[0][1].columns}, index=frame.index)
    name = getattr(computed[0][1], "name", None) if computed else None
    return _scatter(frame, computed, name)


def _scatter(frame, pieces, name):
    values = np.full(len(frame), np.nan, np.float32)
    for rows, line in pieces:
        values[rows] = np.asarray(line, np.float32)
    return pd.Series(values, index=frame.index, name=name, copy=False)


def _method(function):
    """The accessor's method for one line function: the frame as the bars, the series (for a function of
    a series) the column `of` (default: close), then the function's numbers."""
    parameters = list(inspect.signature(function).parameters)
    takes_bars, takes_series = parameters[0] == "bars", "x" in parameters

    def method(self, *numbers, of="close", start=None, by=None):
        def compute(bars):
            if not takes_series:
                return function(bars, *numbers)
            x = _column(bars, of)
            if takes_bars:
                return function(bars, x, *numbers, start=start)
            order = _date_order(bars) if isinstance(of, str) else None
            if order is None:
                return function(x, *numbers, start=start)
            # A column of bars out of date order: the series in the bars' date order, as a function of the
            # bars takes it, and back in the frame's rows.
            warnings.warn("bars: not in date order: the series taken in date order (the results keep the "
                          "frame's order)", OrderWarning, stacklevel=4)
            return function(x.iloc[order], *numbers, start=start).reindex(x.index)

        if by is None:
            return compute(self._frame)
        return _by_instrument(self._frame, by, compute)

    method.__name__ = function.__name__
    numbers = [name for name in parameters if name in ("n", "m")]
    series = ", of='close', start=None" if takes_series else ""
    method.__doc__ = (f"{function.__name__}({', '.join(numbers)}{series}, by=None) on this frame's bars"
                      f"{' (x: the column of)' if takes_series else ''}; by: a column or index level naming "
                      f"the instrument, each computed on its own.\n\n{function.__doc__}")
    return method


class BarlinesAccessor:
    """frame.barlines: every line function on the frame's bars (`frame.barlines.sma(20)`: the 20-bar
    average of the close; `of=` takes another column), `add(...)` for many lines at once, and `by=` for a
    long frame of many instruments (a column or an index level such as the symbol of a (symbol, date)
    MultiIndex), each instrument computed whole in date order."""

    def __init__(self, frame):
        self._frame = frame

    def add(self, by=None, **lines):
        """A copy of the frame with one column per line: `name=line`, where the line is a function of the
        bars (`lambda b: barlines.ema(b["close"], 12)`), formula text (`"MYMACLOSE(20)"`, through
        barlines.formula), or values of the frame's length. With `by`, each instrument is computed on its
        own bars, its rows back in their places.

            frame.barlines.add(ma20=lambda b: barlines.sma_close(b, 20), by="symbol")
        """
        frame = self._frame
        columns = {}
        texts = {name: line for name, line in lines.items() if isinstance(line, str)}
        if texts:
            columns.update(_formulas(frame, texts, by))
        for name, line in lines.items():
            if isinstance(line, str):
                continue
            if callable(line):
                line = line(frame) if by is None else _by_instrument(frame, by, line)
            columns[name] = line
        added = frame.copy(deep=False)
        for name in lines:
            added[name] = columns[name]
        return added


def _formulas(frame, texts, by):
    """The formula lines, named, through barlines.formula (the command's own parser and evaluator)."""
    import barlines

    formula = getattr(barlines, "formula", None)
    if not callable(formula):
        raise TypeError("formula text needs barlines.formula, which this build lacks: pass a function of the "
                        "bars instead, e.g. ma20=lambda b: barlines.sma_close(b, 20)")
    text = "\n".join(f"{name} = {expression}" for name, expression in texts.items())
    computed = formula(text, frame) if by is None else _by_instrument(frame, by, lambda bars: formula(text, bars))
    return {name: computed[name] for name in texts}


def register(functions):
    """Registers frame.barlines with a method per line function (`functions`: name -> function)."""
    if pd is None:
        return
    for name, function in functions.items():
        setattr(BarlinesAccessor, name, _method(function))
    pd.api.extensions.register_dataframe_accessor("barlines")(BarlinesAccessor)
