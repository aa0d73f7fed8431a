"""Bars from a pandas DataFrame or a numpy structured array, as the library's bar records, in date order."""
import threading
import warnings

import numpy as np

from ._dates import read_dates
from ._reading import column_kind
from ._record import BAR_DTYPE

# Bar field, the column it is read from (by the reader's one table of names, in every language it knows:
# column_kind), and whether the column may be missing (the field is then NaN): the default mapping of the
# `barlines` command.
FIELDS = (
    ("priceA", ("open",), False),
    ("priceB", ("high",), False),
    ("priceC", ("low",), False),
    ("close", ("close",), False),
    ("extraA", ("volume",), True),
    ("extraB", ("amount",), True),
)
# Date columns in order of preference; without one the stamp is 0. A `time` column beside `date` gives
# the time of day.
_DATE_NAMES = ("date", "datetime", "timestamp", "opentime", "time")
ALL_FIELDS = frozenset(field for field, _, _ in FIELDS) | {"stamp"}


class OrderWarning(UserWarning):
    """Bars not in date order were put in date order for the computation; the results keep the caller's
    order."""


class Bars:
    """Bars read for a call: `records` in date order, `order` (None when the bars came in date order, else
    the caller's row of each record) and `index`, the caller's pandas index (None for numpy)."""

    __slots__ = ("records", "order", "index")

    def __init__(self, records, order=None, index=None):
        self.records, self.order, self.index = records, order, index


def bar_records(bars):
    """The bars as a contiguous numpy array of the library's bar records (dtype BAR_DTYPE), oldest first.

    `bars` is a pandas DataFrame or a numpy structured array with the columns open, high, low and close,
    optionally volume and amount, NaN when missing, and date (or datetime, timestamp, open time, time), a
    stamp of 0 when missing; names are found as the `barlines` command finds a file's (case, spaces and
    punctuation ignored, aliases such as vol, last or turnover and the names of other languages, such as
    日期 or Schluss, taken), and a DataFrame may hold the dates in its index instead. A `time` column beside `date` gives the time of day. Prices and
    volumes must be numeric and are converted to float32, rounding to nearest; the stamp is the date as
    the integer YYYYMMDD (the local date of a timezone-aware time). Bars newest first are reversed, bars
    in another order sorted, each with an OrderWarning; two bars at one time, a column given twice (as
    `close` and `Close`, or `volume` and `vol`), a date that cannot be read or lies outside the years
    1000 to 9999 raise ValueError naming the column. An array of bar records is passed through as it is,
    so that converting once serves many calls.
    """
    return read_bars(bars, ALL_FIELDS).records


# Each thread keeps the records of its last call, up to this many bars, to fill again: writing into memory
# already mapped costs half of what fresh pages cost, which is most of a call on a DataFrame.
_SCRATCH_BARS = 1 << 20
_scratch = threading.local()


def _scratch_records(count):
    records = getattr(_scratch, "records", None)
    if records is None or len(records) < count:
        records = np.zeros(count, dtype=BAR_DTYPE)
        if count <= _SCRATCH_BARS:
            _scratch.records = records
    return records[:count]


def read_bars(bars, fields, scratch=False):
    """The bars with the bar fields `fields` converted, and how to return to the caller's order and index.
    The other fields are zero, or, in the thread's `scratch` records (for the duration of one call), what
    an earlier call left there."""
    if isinstance(bars, np.ndarray) and bars.dtype == BAR_DTYPE:
        return Bars(np.ascontiguousarray(bars))
    columns, index = _columns(bars)
    count = len(bars)
    located = _locate(columns)
    dates = located.pop("stamp", None)
    order = None
    if dates is not None:
        values, name, time = dates
        dates = read_dates(values, name, time)
        order = date_order(dates, name)
    records = _scratch_records(count) if scratch else np.zeros(count, dtype=BAR_DTYPE)
    for field, _, optional in FIELDS:
        if field not in fields:
            continue
        if field in located:
            name, values = located[field]
            with np.errstate(over="ignore", invalid="ignore"):
                records[field] = numeric(values(), f"bars: column {name!r}", count, order)
        elif optional:
            records[field] = np.nan
    if dates is not None and "stamp" in fields:
        stamps = dates.stamps()
        records["stamp"] = stamps if order is None else stamps[order]
    return Bars(records, order, index)


def _columns(bars):
    """(name as given, values) of every column, and the pandas index (None for numpy). A DataFrame's
    index serves as its date column when it holds dates or is named like one."""
    if hasattr(bars, "columns") and hasattr(bars, "index"):  # a pandas DataFrame
        # By name: a column that serves is the only one of its name, and by name is the fastest way there.
        columns = [(name, lambda name=name: bars[name]) for name in bars.columns]
        index = bars.index
        if index.dtype.kind == "M" or column_kind(str(index.name)) in _DATE_NAMES:
            columns.append((_INDEX, lambda: index))
        return columns, index
    array = np.asarray(bars)
    if array.dtype.names is None:
        raise TypeError("bars: expected a pandas DataFrame or a numpy structured array with named columns")
    return [(name, lambda name=name: array[name]) for name in array.dtype.names], None


_INDEX = object()  # the DataFrame's index, a date column of last resort


def _locate(columns):
    """The column of each bar field, as {field: (name, function giving its values)}, and of the stamp
    {"stamp": (values, name, times or None)}. Two columns that both name a field raise ValueError, as the
    command refuses them."""
    names = [("index" if name is _INDEX else column_kind(str(name)), name, values) for name, values in columns]

    def find(aliases, what):
        found = [(name, values) for kind, name, values in names if kind in aliases and name is not _INDEX]
        if len(found) > 1:
            raise ValueError(f"bars: a second {what} column ({found[1][0]!r} after {found[0][0]!r})")
        return found[0] if found else None

    located = {}
    for field, aliases, optional in FIELDS:
        column = find(aliases, aliases[0])
        if column is not None:
            located[field] = column
        elif not optional:
            listed = ", ".join("index" if name is _INDEX else str(name) for name, _ in columns) or "none"
            raise ValueError(f"bars: no column {aliases[0]!r} (columns: {listed})")
    for date_name in _DATE_NAMES:
        column = find((date_name,), date_name)
        if column is not None:
            time = find(("time",), "time") if date_name == "date" else None
            located["stamp"] = (column[1](), f"column {column[0]!r}", time and time[1]())
            break
    else:
        index = next((values for _, name, values in names if name is _INDEX), None)
        if index is not None:
            located["stamp"] = (index(), "the index", None)
    return located


def dates_in_order(bars):
    """The dates of a frame's bars (its date column or index) and the permutation that puts them in date
    order (None when they are), without a warning; None and None for bars without dates."""
    located = _locate(_columns(bars)[0])
    if "stamp" not in located:
        return None, None
    values, name, time = located["stamp"]
    return values, date_order(read_dates(values, name, time), name, warn=False)


def date_order(dates, name, warn=True):
    """None when the dates rise strictly; else the permutation that puts them in date order (newest first
    reversed, any other order sorted), with an OrderWarning. Two bars at one time raise ValueError."""
    if dates.rising:
        return None
    key = dates.key
    if len(key) < 2 or (key[1:] > key[:-1]).all():
        return None
    if (key[1:] < key[:-1]).all():
        order, note = np.arange(len(key) - 1, -1, -1), "newest bar first: reversed to oldest first"
    else:
        order, note = np.argsort(key, kind="stable"), "not in date order: sorted oldest first"
        same = np.flatnonzero(key[order][1:] == key[order][:-1])
        if len(same):
            first, second = sorted(order[same[0]:same[0] + 2])
            raise ValueError(f"bars: {name}: a second bar at {dates.text(second)} (row {second}; the first "
                             f"is row {first})")
    if warn:
        warnings.warn(f"bars: {note} (the results keep the bars' order)", OrderWarning, stacklevel=4)
    return order


def numeric(values, what, count=None, order=None):
    """A column or series as a numeric numpy array, in date order when `order` is given. bool, datetime,
    text and object values raise TypeError; pandas' nullable numbers give NaN where they are missing."""
    dtype = getattr(values, "dtype", None)
    if dtype is not None and not isinstance(dtype, np.dtype) and dtype.kind in "iuf":
        values = values.to_numpy(dtype=np.float64, na_value=np.nan)  # a pandas extension array
    array = np.asarray(values)
    if array.dtype.kind not in "iuf":
        raise TypeError(f"{what} holds {array.dtype} values, not numbers")
    if array.ndim != 1 or (count is not None and len(array) != count):
        expected = f"({count},)" if count is not None else "one dimension"
        raise ValueError(f"{what} has shape {array.shape}, expected {expected}")
    return array if order is None else array[order]
