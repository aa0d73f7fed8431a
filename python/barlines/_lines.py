"""One Python function per export, filling the calculation record the way the host does."""
import ctypes
import functools
import math
import numbers
import operator
import re
import struct

import numpy as np

from . import _library
from ._bars import ALL_FIELDS, FIELDS, date_order, numeric, read_bars
from ._dates import read_dates
from ._record import RECORD

_INT32 = np.iinfo(np.int32)
_FLOAT32 = struct.Struct("f")
_NAN = np.float32(np.nan)
_ABSENT = [0, 0, 0, 0]  # the null pointers of the arguments not given


class Line(np.lib.mixins.NDArrayOperatorsMixin):
    """A line: `values`, float32 with NaN before the first valid index, `start`, that index, and `name`,
    the line as the `barlines` command names it (`MYMACLOSE(20)`).

    A Line behaves as its values do wherever numpy takes an array (`np.asarray(line)` is `line.values`,
    without a copy; `len`, indexing, arithmetic); passed as the series of another function, it brings its
    start along. `to_series()` makes it a pandas Series.
    """

    __slots__ = ("values", "start", "name")

    def __init__(self, values, start, name=None):
        self.values, self.start, self.name = values, start, name

    def __array__(self, dtype=None):
        return self.values if dtype is None else self.values.astype(dtype, copy=False)

    def __array_ufunc__(self, ufunc, method, *inputs, **kwargs):
        inputs = tuple(x.values if isinstance(x, Line) else x for x in inputs)
        if "out" in kwargs:
            kwargs["out"] = tuple(x.values if isinstance(x, Line) else x for x in kwargs["out"])
        return getattr(ufunc, method)(*inputs, **kwargs)

    def __len__(self):
        return len(self.values)

    def __getitem__(self, key):
        return self.values[key]

    def __iter__(self):
        return iter(self.values)

    dtype = property(lambda self: self.values.dtype)
    shape = property(lambda self: self.values.shape)
    ndim = property(lambda self: self.values.ndim)

    def to_series(self, index=None):
        """The line as a float32 pandas Series named like the line, on `index` (default: 0, 1, ...), with
        its first valid index in `attrs["start"]`."""
        import pandas as pd

        series = pd.Series(self.values, index=index, name=self.name, copy=False)
        series.attrs["start"] = self.start
        return series

    def __repr__(self):
        return f"Line({self.values!r}, start={self.start}, name={self.name!r})"


def _address(array):
    """The address of a writable contiguous array, faster than `array.ctypes.data`."""
    return ctypes.addressof(ctypes.c_char.from_buffer(array))


def _float32(value, label):
    """A number as the float32 the library receives, as a Python float: rounded to nearest once, an
    infinity beyond the float range (which the library converts like any value beyond 64 bits)."""
    if type(value) is int:
        value = _integer_float(value)
    elif type(value) is float:
        pass
    elif isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{label} must be a real number, not {type(value).__name__}")
    elif isinstance(value, numbers.Integral):
        value = _integer_float(int(value))
    else:
        try:
            value = float(value)
        except OverflowError:  # a Fraction or Decimal beyond the double range
            value = math.inf if value > 0 else -math.inf
    try:
        return _FLOAT32.unpack(_FLOAT32.pack(value))[0]
    except OverflowError:
        return math.copysign(math.inf, value)


def _integer_float(integer):
    """An integer as a double that rounds to the same float32 as the integer itself: beyond 53 bits the
    dropped bits are kept as one sticky bit (rounding to odd), so that rounding twice rounds once."""
    magnitude = abs(integer)
    shift = magnitude.bit_length() - 53
    if shift <= 0:
        return float(integer)
    kept = magnitude >> shift | (1 if magnitude & ((1 << shift) - 1) else 0)
    sign = -1.0 if integer < 0 else 1.0
    try:
        return sign * math.ldexp(float(kept), shift)
    except OverflowError:
        return sign * math.inf


@functools.lru_cache(maxsize=1024)
def _number_text(value):
    """A float32 as the command writes a number: its shortest text, positional or scientific."""
    if not math.isfinite(value):
        return str(value)
    value = np.float32(value)
    positional = np.format_float_positional(value, unique=True, trim="-")
    scientific = np.format_float_scientific(value, unique=True, trim="-", exp_digits=2)
    return scientific if len(scientific) < len(positional) else positional


def _call_export(name, count, bars_address, start, numbers, series=None, seed=None):
    """One call of the export `name` on `count` bars; the numbers become the arguments after the series,
    if any. Returns the returned value and the result buffer: `count` floats seeded with `seed` (NaN
    without one), followed by the numbers, so that one buffer holds both."""
    buffer = np.empty(count + 1 + len(numbers), np.float32)
    buffer[: count + 1] = _NAN if seed is None else seed  # the element after the line is never read
    for k, number in enumerate(numbers, start=count + 1):
        buffer[k] = number
    result = _address(buffer)
    addresses = [_address(series)] if series is not None else []
    addresses += [result + 4 * k for k in range(count + 1, count + 1 + len(numbers))]
    addresses += _ABSENT[len(addresses):]
    record = RECORD.pack(count, bars_address, start, *addresses, result)
    return _library.current().packed[name](record), buffer


def _period(value):
    """The period that the library makes of `value`, asked of the library itself through the companion
    that returns the converted period minus 1, wrapping."""
    before, _ = _call_export("MYMAVAR_CALC_PREV", 0, 0, 0, [0.0, value])
    return (before + 1 - _INT32.min) % 2**32 + _INT32.min


def _refusal(name, start, labels, values, numbers):
    if start is not None and start < 0:
        return f"{name} takes argument 1 as a series, and a negative start ({start}) marks a number"
    if not values:
        return f"{name} refused the call"
    return (f"{name} refused the period {labels[0]} = {values[0]!r}, which converts to {_period(numbers[0])} "
            "(truncated toward zero, wrapping to 32 bits)")


class _Call:
    """What one call of an export is given, read for the record: the bars, the series and the numbers,
    in date order, and how the result returns to the caller (order, pandas index)."""

    def __init__(self, export, fields):
        self.export, self.fields = export, fields
        self.count = self.order = self.index = None
        self.bars_address = 0
        self.pandas = False
        self.series = self.series_name = None
        self.start = -1

    def read_bars(self, bars):
        read = read_bars(bars, self.fields, scratch=True)
        self.count, self.order, self.index = len(read.records), read.order, read.index
        self.pandas = read.index is not None
        records = read.records
        self.bars_address = 0 if not self.count else _address(records) if records.flags.writeable else \
            records.ctypes.data
        self.records = read.records  # referenced until the call returns

    def read_series(self, x, start):
        """Argument 1 as a float32 copy, in date order, filled before its start with X[a] (NaN when a is
        at or beyond the end)."""
        name = None
        if type(x) is np.ndarray:  # the common case first: no attribute to look for
            pass
        elif isinstance(x, Line):
            x, start, name = x.values, x.start if start is None else start, x.name
        elif hasattr(x, "attrs") and hasattr(x, "index"):  # a pandas Series
            start = x.attrs.get("start", 0) if start is None else start
            name = x.name
            if self.count is None:
                self.pandas, self.index = True, x.index
                if x.index.dtype.kind == "M":
                    self.order = date_order(read_dates(x.index, "the series' index"), "the series' index")
        start = 0 if start is None else operator.index(start)
        if not _INT32.min <= start <= _INT32.max:
            raise ValueError(f"start {start} does not fit in 32 bits")
        values = numeric(x, "the series")
        if self.count is not None and len(values) != self.count:
            raise ValueError(f"the series has {len(values)} elements for {self.count} bars")
        if self.order is not None:
            values = values[self.order]
        count = self.count = len(values)
        series = np.empty(count + 1, np.float32)
        if values.dtype.kind == "f" and values.dtype.itemsize > 4:
            with np.errstate(over="ignore"):  # beyond the float range: an infinity
                series[:count] = values
        else:
            series[:count] = values
        if start > 0:
            series[:start] = series[start] if start < count else _NAN
        self.series, self.start = series, start
        self.series_name = "X" if name is None else str(name)

    def run(self, labels, values):
        """Calls the export and returns its count, or its line in the caller's order: a Line, or a pandas
        Series on the caller's index when the bars or the series came from pandas."""
        export, count = self.export, self.count
        if count > _INT32.max:
            raise ValueError(f"{count} bars are more than the record can hold")
        numbers = [_float32(value, label) for label, value in zip(labels, values)]
        returned, result = _call_export(export.name, count, self.bars_address, self.start, numbers,
                                        self.series, self.series)
        if export.kind == "companion":
            return returned
        if returned < 0:
            start = self.start if self.series is not None else None
            raise ValueError(_refusal(export.name, start, labels, values, numbers))
        line = result[:count]
        if returned:
            line[: min(returned, count)] = _NAN
        if self.order is not None:
            line = np.empty_like(line)
            line[self.order] = result[:count]
        arguments = ([self.series_name] if self.series is not None else []) + [_number_text(v) for v in numbers]
        name = f"{export.name}({', '.join(arguments)})" if arguments else export.name
        if not self.pandas:
            return Line(line, returned, name)
        import pandas as pd

        series = pd.Series(line, index=self.index, name=name, copy=False)
        series.attrs["start"] = returned
        return series


def _bar_fields(export):
    """The bar fields an export reads, as its description names them (the field or its default column);
    none where the table says it reads no bars, all of them for one whose description names none."""
    if export.bars != "read":
        return frozenset()
    words = set(re.findall(r"[A-Za-z]+", export.description))
    named = {field for field, names, _ in FIELDS if field in words or names[0] in words}
    named |= {"stamp"} & words
    return frozenset(named) or ALL_FIELDS


def make_function(export):
    """The Python function of one export, with a signature that follows its arguments column."""
    kinds = [] if export.arguments == "none" else export.arguments.split("_")
    takes_series = kinds[:1] == ["series"]
    takes_bars = not takes_series or export.bars == "read"  # a companion takes its line's arguments
    labels = ("n", "m")[: kinds.count("number")]
    fields = _bar_fields(export)

    def call(bars, x, start, *values):
        computation = _Call(export, fields)
        if takes_bars:
            computation.read_bars(bars)
        if takes_series:
            computation.read_series(x, start)
        return computation.run(labels, values)

    function = _SIGNATURES[(takes_bars, takes_series, len(labels))](call)
    function.__name__ = function.__qualname__ = export.name
    function.__module__ = "barlines"
    function.__doc__ = _docstring(export, takes_bars, takes_series, labels)
    return function


# The Python function of each layout of arguments: bars and/or a series x, then the numbers n and m.
_SIGNATURES = {
    (True, False, 0): lambda call: lambda bars: call(bars, None, None),
    (True, False, 1): lambda call: lambda bars, n: call(bars, None, None, n),
    (False, True, 1): lambda call: lambda x, n, *, start=None: call(None, x, start, n),
    (False, True, 2): lambda call: lambda x, n, m, *, start=None: call(None, x, start, n, m),
    (True, True, 1): lambda call: lambda bars, x, n, *, start=None: call(bars, x, start, n),
}


def _docstring(export, takes_bars, takes_series, labels):
    lines = [f"{export.name}: {export.description}.", ""]
    if takes_bars:
        lines.append("bars: a pandas DataFrame, a numpy structured array or bar records (see bar_records).")
    if takes_series:
        lines.append("x: argument 1, the series X: a Line, a pandas Series or a one-dimensional numeric "
                     "array of the bars' length (converted to float32).")
    meaning = {"n": "the period N", "m": "the factor M"}
    for k, label in enumerate(labels, start=2 if takes_series else 1):
        lines.append(f"{label}: {meaning[label]}, argument {k}: a number, truncated toward zero "
                     "(its low 32 bits kept).")
    if takes_series:
        lines.append("start: a, the first valid index of x (default: a Line's or a barlines Series' own start, "
                     "else 0).")
    if export.kind == "line":
        lines += ["", f"First valid index: {export.first_valid}. Returns a Line; a pandas Series on the "
                  "caller's index, with the first valid index in attrs['start'], when given pandas.",
                  "Raises ValueError with the reason when the library refuses the call."]
    else:
        lines += ["", "Returns the count."]
    return "\n".join(lines)
