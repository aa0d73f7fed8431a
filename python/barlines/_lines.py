"""One Python function per export, filling the calculation record the way the command does.

A call packs the record in one struct call and passes it as bytes; on up to _INLINE_SERIES bars the line,
the numbers after it and the series share the thread's scratch buffer, so that a call on a float32 array
costs about a microsecond.
"""
import ctypes
import functools
import math
import numbers
import operator
import re
import struct
import threading

import numpy as np

from . import _library
from ._bars import ALL_FIELDS, FIELDS, date_order, numeric, read_bars
from ._dates import read_dates
from ._line import Line
from ._record import RECORD

_INT32 = np.iinfo(np.int32)
_FLOAT32 = struct.Struct("f")
_F32 = np.dtype(np.float32)
_NAN = np.float32(np.nan)
_OVER_MASK = 7 << 3  # numpy's error mode bits for overflow (np.core.umath.SHIFT_OVERFLOW)
_EXACT_INTEGER = 1 << 24  # integers up to this magnitude are float32 values as they are
# Lines up to this many bars are computed in the thread's scratch buffer and copied out: cheaper than
# finding the address of a new array. Longer series are passed where they are when nothing before their
# start needs filling.
_INLINE_SERIES = 4096


def _address(array):
    """The address of a contiguous array: of a writable one faster than `array.ctypes.data`."""
    if array.flags.writeable:
        return ctypes.addressof(ctypes.c_char.from_buffer(array))
    return array.ctypes.data


def _number(value, label):
    """A number as the float32 the library receives, as a Python float: rounded to nearest once, an
    infinity beyond the float range (which the library converts like any value beyond 64 bits)."""
    kind = type(value)
    if kind is int:
        if -_EXACT_INTEGER <= value <= _EXACT_INTEGER:
            return float(value)
        value = _integer_float(value)
    elif kind is float:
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


def first_number(values, carried=0):
    """A series' start when none is given: its first element that is no NaN at or after the start it
    carries (0 for a plain array; a Line's, or a barlines Series', which pandas keeps unchanged through
    shift(), diff() or where()); the carried start itself where no number follows (the line is NaN
    throughout either way, and so keeps the command's start)."""
    carried = max(carried, 0)
    if carried >= len(values):
        return carried
    first = values.item(carried)  # not Line's own indexing, which costs more
    if first == first:
        return carried
    numbers_at = np.flatnonzero(~np.isnan(values[carried:]))
    return carried + int(numbers_at[0]) if len(numbers_at) else carried


def _start_index(start):
    start = operator.index(start)
    if not _INT32.min <= start <= _INT32.max:
        raise ValueError(f"start {start} does not fit in 32 bits")
    return start


def compute(export, count, bars_address, start, series, numbers, seed=True):
    """One call of `export` on `count` bars, argument 1 the float32 `series` (one-dimensional, its own
    length `count`, None without a series) valid from `start`, filled before it with X[a]; then the float32
    `numbers`. Returns the returned value and the line, a fresh float32 Line whose start and name the
    caller sets, NaN before the returned index. With `seed`, the line is seeded as the command seeds it:
    with the filled series, NaN without one; the recursive smoothers read it. The other lines never read
    it, so it is left as it is."""
    k = len(numbers)
    small = count <= _INLINE_SERIES
    if small:
        layouts = getattr(_thread, "layouts", None)
        layout = layouts.get((count, k, series is not None)) if layouts is not None else None
        buffer, line, as_line, series_row, both, addresses = layout or _layout(count, k, series is not None)
        filled = both if seed else series_row
    else:
        buffer = np.empty(count + k, _F32)
        line = buffer[:count]
        if series is not None:
            series = np.ascontiguousarray(series)
        # a long series: passed where it is, or as a filled copy
        filled = line if seed else np.empty_like(series) if start > 0 else None
    if series is None:
        if seed:
            line.fill(_NAN)
    elif filled is not None:
        filled[...] = series
        if start > 0:
            filled[..., :start] = series[start] if start < count else _NAN
    j = len(buffer) - k
    for number in numbers:
        buffer[j] = number
        j += 1
    if not small:
        address = _address(buffer)
        addresses = [address + 4 * j for j in range(count, count + k)]
        if series is not None:
            passed = series if start <= 0 else filled if not seed else line.copy()  # held until the call returns
            addresses.insert(0, _address(passed))
        addresses = (*addresses, *_ABSENT[len(addresses):], address)
    returned = _library.current().packed[export](RECORD.pack(count, bars_address, start, *addresses))
    if returned > 0:  # where the line may have written before its start, as TT does
        line[:returned].fill(_NAN)
    # A Line made by ndarray's own copy or view, which set no attribute: the caller sets them.
    return returned, np.ndarray.copy(as_line) if small else line.view(Line)


_ABSENT = (0, 0, 0, 0)  # the null pointers of the arguments not given
_thread = threading.local()


def _layout(count, k, with_series):
    """The thread's scratch buffer laid out for a call on up to _INLINE_SERIES bars, whose addresses are
    known (cheaper than the address of a new array; the line is copied out): the buffer, ending in the
    `k` numbers; the line, as an ndarray and as a Line; the series; the line and the series as one
    (2, count) array to fill both at once (the line alone without a series); the record's addresses
    (param1 to param4, result). Kept per thread for the last few layouts."""
    layouts = getattr(_thread, "layouts", None)
    if layouts is None or len(layouts) > 64:
        if layouts is None:
            scratch = np.empty(2 * _INLINE_SERIES + 2, _F32)
            _thread.scratch = scratch, _address(scratch)
        layouts = _thread.layouts = {}
    key = (count, k, with_series)
    layout = layouts.get(key)
    if layout is None:
        whole, address = _thread.scratch
        rows = 2 if with_series else 1
        buffer = whole[: rows * count + k]
        both = buffer[: rows * count].reshape(rows, count)
        addresses = [address + 4 * count] if with_series else []
        addresses += [address + 4 * j for j in range(rows * count, rows * count + k)]
        addresses = (*addresses, *_ABSENT[len(addresses):], address)
        line = both[0]
        layout = layouts[key] = (buffer, line, line.view(Line), both[-1], both if with_series else line, addresses)
    return layout


def _line_name(export, *arguments):
    """A line's name as the command names its column: MYMAVAR(X, 20); the series by name, numbers as text."""
    return f"{export}({', '.join(arguments[:1] + tuple(map(_number_text, arguments[1:])))})"


def _period(value):
    """The period that the library makes of `value`, asked of the library itself through the companion
    that returns the converted period minus 1, wrapping."""
    before, _ = compute("MYMAVAR_CALC_PREV", 0, 0, 0, None, [0.0, value])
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
        self.records = self.series = None
        self.series_name = None
        self.start = -1

    def read_bars(self, bars):
        _refuse_misplaced(bars, "bars")
        read = read_bars(bars, self.fields, scratch=True)
        self.count, self.order, self.index = len(read.records), read.order, read.index
        self.records = read.records  # referenced until the call returns
        self.bars_address = _address(read.records) if self.count else 0

    def read_series(self, x, start):
        """Argument 1 as float32 in date order, aligned to the bars' index when both are pandas; its start
        is `start`, else its own (a Line's, a barlines Series'), else its first element that is no NaN."""
        name = None
        declared = None
        if isinstance(x, Line):
            declared, name = x.start, x.name
        elif _is_series(x):
            _refuse_misplaced(x, "x")
            declared, name = x.attrs.get("start"), x.name
            if self.index is not None:
                x = _aligned(x, self.index)
            elif self.count is None:
                self.index = x.index
                if x.index.dtype.kind == "M" and not (x.index.is_monotonic_increasing and x.index.is_unique):
                    self.order = date_order(read_dates(x.index, "the series' index"), "the series' index")
        else:
            _refuse_misplaced(x, "x")
        values = _series_values(x)
        if self.count is not None and len(values) != self.count:
            raise ValueError(f"the series has {len(values)} elements for {self.count} bars")
        if self.order is not None:
            values = values[self.order]
        self.count = len(values)
        if start is not None:
            start = _start_index(start)
        else:
            start = first_number(values, 0 if declared is None else _start_index(declared))
        self.series, self.start = np.ascontiguousarray(values), start
        self.series_name = "X" if name is None else str(name)

    def run(self, labels, values):
        """Calls the export and returns its count, or its line in the caller's order: a Line, or a pandas
        Series on the caller's index when the bars or the series came from pandas."""
        export, count = self.export, self.count
        if count > _INT32.max:
            raise ValueError(f"{count} bars are more than the record can hold")
        numbers = [_number(value, label) for label, value in zip(labels, values)]
        returned, line = compute(export.name, count, self.bars_address, self.start, self.series, numbers,
                                 _reads_its_result(export))
        if export.kind == "companion":
            return returned
        if returned < 0:
            start = self.start if self.series is not None else None
            raise ValueError(_refusal(export.name, start, labels, values, numbers))
        line = line.view(np.ndarray)
        if self.order is not None:
            in_order, line = line, np.empty_like(line)
            line[self.order] = in_order
        arguments = ([self.series_name] if self.series is not None else []) + [_number_text(v) for v in numbers]
        name = f"{export.name}({', '.join(arguments)})" if arguments else export.name
        if self.index is None:
            line = line.view(Line)
            line.start, line.name = returned, name
            return line
        series = _series_maker()(line, self.index, name)
        series.attrs["start"] = returned
        return series


@functools.lru_cache(maxsize=None)
def _series_maker():
    """A function making a pandas Series of float32 values on an index, without a copy: straight from
    pandas' block of one array where this pandas has the fast path (a third of the constructor's cost),
    else through the constructor."""
    import pandas as pd

    def construct(values, index, name):
        return pd.Series(values, index=index, name=name, copy=False)

    if tuple(int(part) for part in pd.__version__.split(".")[:2]) >= (2, 1):  # the fast path is deprecated
        return construct
    from pandas.core.internals import SingleBlockManager

    def from_block(values, index, name):
        return pd.Series(SingleBlockManager.from_array(values, index), name=name, fastpath=True)

    return from_block


def _is_series(x):
    return hasattr(x, "attrs") and hasattr(x, "index") and getattr(x, "ndim", None) == 1


def _series_values(x):
    """A series' values as float32 (float64 and integers rounded to nearest, beyond the float range an
    infinity); integers beyond 64 bits in a list are rounded as a number argument is. A converted series
    of up to _SCRATCH_SERIES elements is written into the thread's scratch, valid until its next call:
    memory already mapped takes the conversion at half the cost of fresh pages."""
    if _is_series(x) and isinstance(x.dtype, np.dtype) and x.dtype.kind in "iuf":
        x = x.to_numpy()  # faster than numpy's own conversion of a Series
    values = _list_values(x) if isinstance(x, list) or getattr(x, "dtype", None) == object else \
        numeric(x, "the series")
    if values.dtype == _F32:
        return values
    narrowed = _conversion_scratch(len(values))
    if values.dtype.kind != "f" or values.dtype.itemsize < 4:
        narrowed[...] = values
        return narrowed
    umath = getattr(np.core, "umath", None)
    if not hasattr(umath, "geterrobj"):
        with np.errstate(over="ignore"):  # beyond the float range: an infinity
            narrowed[...] = values
        return narrowed
    # np.errstate(over="ignore") through numpy's error object (numpy 1.x), at a tenth of errstate's cost
    before = umath.geterrobj()
    umath.seterrobj([before[0], before[1] & ~_OVER_MASK, before[2]])
    try:
        narrowed[...] = values
    finally:
        umath.seterrobj(before)
    return narrowed


_SCRATCH_SERIES = 1 << 20


def _conversion_scratch(count):
    if count > _SCRATCH_SERIES:
        return np.empty(count, _F32)
    scratch = getattr(_thread, "series", None)
    if scratch is None or len(scratch) < count:
        scratch = _thread.series = np.empty(max(count, 4096), _F32)
    return scratch[:count]


def _list_values(x):
    array = np.asarray(x)
    if array.dtype.kind == "O" and all(type(v) is int for v in array):  # integers beyond 64 bits
        array = np.array([_number(v, "the series") for v in array], np.float64)
    return numeric(array, "the series")


def _aligned(x, index):
    """The Series `x` on the bars' `index`: as it is when the indexes are equal, reordered when they hold
    the same labels in another order; otherwise a ValueError says where they differ."""
    if x.index is index or x.index.equals(index):
        return x
    if len(x.index) == len(index) and x.index.is_unique and index.is_unique:
        missing = index.difference(x.index)
        if not len(missing):
            return x.reindex(index)
        raise ValueError(f"the series' index lacks {len(missing)} of the bars' labels (the first: "
                         f"{missing[0]!r}): pass it on the bars' index, or as a numpy array row by row")
    raise ValueError(f"the series' index ({len(x.index)} labels) is not the bars' ({len(index)}): pass it on "
                     "the bars' index, or as a numpy array row by row")


def _refuse_misplaced(value, role):
    """Plain messages for a frame given as a series, a series as bars, and frames of many instruments."""
    index = getattr(value, "index", None)
    if index is not None and getattr(index, "nlevels", 1) > 1:
        levels = [name for name in index.names if name is not None]
        by = repr(levels[0]) if levels else "the instrument level"
        raise ValueError(f"{role}: a MultiIndex ({', '.join(map(str, index.names))}) holds many instruments; "
                         f"compute each on its own: frame.barlines.add(..., by={by}), or "
                         f"frame.barlines.sma(20, by={by})")
    if role == "x" and index is not None and getattr(value, "ndim", None) == 2:  # a DataFrame
        raise TypeError("x: a DataFrame, not a series: pass one column (frame['close']), or call the line "
                        "on the frame's accessor: frame.barlines.sma(20)")
    if role == "bars" and _is_series(value):
        raise TypeError(f"bars: a Series ({value.name!r}), not bars: pass the DataFrame of bars, or pass the "
                        "series as x to a function of a series (sma, ema, highest, ...)")


def _reads_its_result(export):
    """Whether the line reads the result it writes, seeded: the recursive smoothers' step from R[i-1]."""
    return export.family == "smoothers"


def _bar_fields(export):
    """The bar fields an export reads, as its description names them (the field or its default column);
    none where the table says it reads no bars, all of them for one whose description names none."""
    if export.bars != "read":
        return frozenset()
    words = set(re.findall(r"[A-Za-z]+", export.description))
    named = {field for field, names, _ in FIELDS if field in words or names[0] in words}
    named |= {"stamp"} & words
    return frozenset(named) or ALL_FIELDS


def _array_series_call(export, labels):
    """The call of a function of a series alone: float32 arrays and Lines straight to the record, all
    else through _Call."""
    name, packed_name, takes_two = export.name, export.name, len(labels) == 2
    companion, seed = export.kind == "companion", _reads_its_result(export)
    fields = _bar_fields(export)
    names = {}  # (series name, numbers): the line's name, a few hundred kept
    def general(x, start, values):
        computation = _Call(export, fields)
        computation.read_series(x, start)
        return computation.run(labels, values)

    def call(x, start, values):
        kind = type(x)
        if (kind is np.ndarray or kind is Line) and x.dtype is _F32 and x.ndim == 1:
            count = len(x)
            if start is not None:
                start = _start_index(start)
            else:
                start = first_number(x, x.start if kind is Line and x.start is not None else 0)
            numbers = [_number(values[0], labels[0])]
            if takes_two:
                numbers.append(_number(values[1], labels[1]))
            returned, line = compute(packed_name, count, 0, start, x, numbers, seed)
            if companion:
                return returned
            if returned < 0:
                raise ValueError(_refusal(name, start, labels, values, numbers))
            line.start = returned
            key = (x.name if kind is Line else None, *numbers)
            line_name = names.get(key)
            if line_name is None:
                if len(names) > 1024:
                    names.clear()
                line_name = names[key] = _line_name(name, key[0] or "X", *numbers)
            line.name = line_name
            return line
        return general(x, start, values)

    return call


def make_function(export):
    """The Python function of one export, with a signature that follows its arguments column, named by
    its readable name (the export's own name is the same function)."""
    kinds = [] if export.arguments == "none" else export.arguments.split("_")
    takes_series = kinds[:1] == ["series"]
    takes_bars = not takes_series or export.bars == "read"  # a companion takes its line's arguments
    labels = ("n", "m")[: kinds.count("number")]
    fields = _bar_fields(export)
    if takes_series and not takes_bars:
        function = _SERIES_SIGNATURES[len(labels)](_array_series_call(export, labels))
    else:
        def call(bars, x, start, *values):
            computation = _Call(export, fields)
            if takes_bars:
                computation.read_bars(bars)
            if takes_series:
                computation.read_series(x, start)
            return computation.run(labels, values)

        function = _SIGNATURES[(takes_bars, takes_series, len(labels))](call)
    function.__name__ = function.__qualname__ = export.readable
    function.__module__ = "barlines"
    return function


# The Python function of each layout of arguments: bars and/or a series x, then the numbers n and m.
_SIGNATURES = {
    (True, False, 0): lambda call: lambda bars: call(bars, None, None),
    (True, False, 1): lambda call: lambda bars, n: call(bars, None, None, n),
    (True, True, 1): lambda call: lambda bars, x, n, *, start=None: call(bars, x, start, n),
}
# A function of a series alone, one call from the record: call(x, start, numbers).
_SERIES_SIGNATURES = {
    1: lambda call: lambda x, n, *, start=None: call(x, start, (n,)),
    2: lambda call: lambda x, n, m, *, start=None: call(x, start, (n, m)),
}
