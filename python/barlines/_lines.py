"""One Python function per export, filling the calculation record the way the host does."""
import ctypes
import inspect
import numbers
import operator
from collections import namedtuple

import numpy as np

from . import _library
from ._bars import bar_records
from ._record import tagBARDATA, tagCALCINFO


class Line(namedtuple("Line", "values start")):
    """A line: `values`, float32 with NaN before the first valid index, and `start`, that index.

    Passed as the series of another function, a line gives its values and its start.
    """

    __slots__ = ()


_INT32 = np.iinfo(np.int32)
_FLOAT_P = ctypes.POINTER(ctypes.c_float)


def _pointer(array):
    return array.ctypes.data_as(_FLOAT_P)


def _number(value, name):
    if not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    # A value beyond float32 becomes an infinity, which the library converts like any other.
    with np.errstate(over="ignore"):
        return np.array([value], dtype=np.float32)


def _series(x, start):
    """Argument 1 as a float32 copy and its start; the copy is filled before the start, not `x`."""
    if isinstance(x, Line):
        x, line_start = x
        start = line_start if start is None else start
    start = 0 if start is None else operator.index(start)
    if not _INT32.min <= start <= _INT32.max:
        raise ValueError(f"start {start} does not fit in 32 bits")
    with np.errstate(over="ignore"):
        values = np.array(x, dtype=np.float32, order="C", copy=True)
    if values.ndim != 1:
        raise ValueError(f"the series must be one-dimensional, not of shape {values.shape}")
    return values, start


def _period(value):
    """The period that the library makes of `value`, asked of the library itself through the companion
    that returns the converted period minus 1, wrapping."""
    record = tagCALCINFO()
    number = _number(value, "period")
    record.param2 = _pointer(number)
    before = _library.current().functions["MYMAVAR_CALC_PREV"](ctypes.byref(record))
    return (before + 1 - _INT32.min) % 2**32 + _INT32.min


def _refusal(name, start, periods):
    if start is not None and start < 0:
        return f"{name} takes argument 1 as a series, and a negative start ({start}) marks a number"
    if not periods:
        return f"{name} refused the call"
    label, value = periods[0]
    return (f"{name} refused the period {label} = {value!r}, which converts to {_period(value)} "
            "(truncated toward zero, wrapping to 32 bits)")


def _call(export, arguments, number_names):
    """Fills a record as the host does, calls the export, and returns its line or its count.

    Before its start, the series is filled with its first valid value X[a] (NaN when it has none). The
    result starts as a copy of that series, which seeds the recursive smoothers with the series' own
    value, or as NaN for functions without a series. After the call, elements before the returned first
    valid index are NaN. `arguments` are the Python arguments by parameter name, the numeric ones
    named in `number_names`.
    """
    record = tagCALCINFO()
    given = [(name, arguments[name]) for name in number_names]
    count = start = None
    if "bars" in arguments:
        bars = bar_records(arguments["bars"])
        count = len(bars)
        record.bars = bars.ctypes.data_as(ctypes.POINTER(tagBARDATA))
    if "x" in arguments:
        x, start = _series(arguments["x"], arguments.get("start"))
        if count is not None and len(x) != count:
            raise ValueError(f"the series has {len(x)} elements for {count} bars")
        count = len(x)
        if start >= 0:
            x[:start] = x[start] if start < count else np.float32(np.nan)
        record.param1Start = start
    else:
        record.param1Start = -1
    if count > _INT32.max:
        raise ValueError(f"{count} bars are more than the record can hold")
    # One element beyond the bars, so that no buffer is empty and every present argument is non-null.
    result = np.full(count + 1, np.nan, dtype=np.float32)
    params = []  # every array the record points to, referenced here until the call returns
    if "x" in arguments:
        result[:count] = x
        params.append(result.copy())
    params += [_number(value, label) for label, value in given]
    for k, array in enumerate(params, start=1):
        setattr(record, f"param{k}", _pointer(array))
    record.barCount = count
    record.result = _pointer(result)
    returned = _library.current().functions[export.name](ctypes.byref(record))
    if export.kind == "companion":
        return returned
    if returned < 0:
        raise ValueError(_refusal(export.name, start, given))
    values = result[:count]
    values[: min(returned, count)] = np.nan
    return Line(values, returned)


def make_function(export):
    """The Python function of one export, with a signature that follows its arguments column."""
    kinds = [] if export.arguments == "none" else export.arguments.split("_")
    takes_series = kinds[:1] == ["series"]
    takes_bars = not takes_series or export.bars == "read"  # a companion takes its line's arguments
    number_names = ["n", "m"][: kinds.count("number")]

    positional = inspect.Parameter.POSITIONAL_OR_KEYWORD
    parameters = [inspect.Parameter("bars", positional)] if takes_bars else []
    if takes_series:
        parameters.append(inspect.Parameter("x", positional))
    parameters += [inspect.Parameter(name, positional) for name in number_names]
    if takes_series:
        parameters.append(inspect.Parameter("start", inspect.Parameter.KEYWORD_ONLY, default=None))
    signature = inspect.Signature(parameters)

    def function(*args, **kwargs):
        return _call(export, signature.bind(*args, **kwargs).arguments, number_names)

    function.__name__ = function.__qualname__ = export.name
    function.__module__ = "barlines"
    function.__signature__ = signature
    function.__doc__ = f"{export.description}."
    if export.kind == "line":
        legend = "N = n, a = start" if takes_series else "N = n"
        function.__doc__ += f"\nFirst valid index: {export.first_valid} ({legend}). Returns a Line."
    else:
        function.__doc__ += "\nTakes the arguments of its line function; returns the count."
    return function
