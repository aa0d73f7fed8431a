"""barlines.Stream: lines kept up to date as bars arrive, by the engine's live engine (that of
`barlines --follow`), each value the one the whole computation on the bars so far gives, bit for bit."""
import ctypes
import os

import numpy as np

from . import _engine
from ._bars import ALL_FIELDS, FIELDS, read_bars
from ._formulas import _is_path
from ._record import BAR_DTYPE

_open = _engine.door("barlines_engine_stream_open", [
    ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p),
    ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t)])
_append = _engine.door("barlines_engine_stream_append", [
    ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t), ctypes.c_void_p])
_revise = _engine.door("barlines_engine_stream_revise", [
    ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_size_t), ctypes.c_void_p])
_values = _engine.door("barlines_engine_stream_values", [
    ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p])


_FIELD_OF = {alias: field for field, aliases, _ in FIELDS for alias in aliases}
_DATE_NAMES = ("date", "datetime", "timestamp")


def _one_bar(bar):
    """A mapping's record as a one-row frame of it reads, without the frame reader, where its columns have
    the plain names and its date is a date or datetime object; None where it needs the reader."""
    record = np.zeros(1, dtype=BAR_DTYPE)
    found = set()
    for key, value in bar.items():
        name = str(key).lower()
        if name in _FIELD_OF and isinstance(value, (float, int, np.floating, np.integer)):
            with np.errstate(over="ignore", invalid="ignore"):  # beyond float32: an infinity, as the reader
                record[_FIELD_OF[name]] = value
            found.add(_FIELD_OF[name])
        elif name in _DATE_NAMES and "stamp" not in found and hasattr(value, "year") and hasattr(value, "day"):
            # A date or datetime: its wall-clock date, as the reader takes one.
            record["stamp"] = value.year * 10000 + value.month * 100 + value.day
            found.add("stamp")
        else:
            return None
    for field, _, optional in FIELDS:
        if field not in found:
            if not optional:
                return None
            record[field] = np.nan
    return record


def _records(bars):
    """Bar records from a DataFrame, structured array or records (as for the line functions), or one bar:
    a record of BAR_DTYPE, or a mapping (a dict, a pandas row) of the columns a frame would have."""
    if isinstance(bars, np.void) and bars.dtype == BAR_DTYPE:
        return np.array([bars], dtype=BAR_DTYPE)
    if hasattr(bars, "keys") and not hasattr(bars, "columns"):
        record = _one_bar(bars)
        if record is not None:
            return record
        keys = list(bars.keys())
        row = np.empty(1, dtype=[(str(k), np.asarray(bars[k]).dtype) for k in keys])
        for k in keys:
            row[str(k)] = bars[k]
        bars = row
    return np.ascontiguousarray(read_bars(bars, ALL_FIELDS).records)


class Stream:
    """Lines over bars that arrive one at a time, as a live feed gives them:

        stream = barlines.Stream("dif = A9(A1, 12) - A9(A1, 26)\\ndea = A9(dif, 9)", history)
        stream.append(bar)   # {"dif": ..., "dea": ...}: the lines at the new bar
        stream.update(bar)   # the last bar revised (the current bar of a feed, until it closes)

    `lines` is formula text (one or several lines), a list of formulas, or a formula file, as for
    `barlines.formula`; `bars`, optional, the history so far (a DataFrame or bar records). `append` and
    `update` take one bar (a mapping of its columns, such as a DataFrame row, or a record of BAR_DTYPE)
    and return the lines' values at the last bar, NaN before a line's first valid index; `extend(frame)`
    appends a frame's rows and returns their values as a DataFrame on its index. Every value is the bits
    `barlines.formula(lines, all the bars so far)` gives. `changed_from` is the lowest bar whose values
    the last call changed: the new bar, except where a line's first valid element arrived and changed
    values before it (A8 of a line valid from later), when `frame()` has the values to take again.
    """

    def __init__(self, lines, bars=None):
        if isinstance(lines, (list, tuple)):
            lines = "\n".join(lines)
        path = os.fsencode(lines) if _is_path(lines) else None
        text = b"" if path else str(lines).encode("utf-8")
        handle, count = ctypes.c_void_p(), ctypes.c_size_t()
        names, names_length = _engine.text_out()
        _open(text, len(text), path, ctypes.byref(handle), ctypes.byref(count), ctypes.byref(names),
              ctypes.byref(names_length))
        self._handle, self._close = handle, _engine.handle().barlines_engine_stream_close
        self._close.argtypes, self._close.restype = [ctypes.c_void_p], None
        self.names = _engine.take_text(names, names_length).split("\n")[:-1]
        self._last = np.empty(len(self.names), np.float32)
        self._from = ctypes.c_size_t()
        self._count = 0
        self.changed_from = 0
        if bars is not None:
            self.extend(bars)

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle is not None and handle.value:
            self._close(handle)
            self._handle = None

    def __len__(self):
        return self._count

    def _result(self):
        self.changed_from = self._from.value
        return dict(zip(self.names, self._last.tolist()))

    def append(self, bar):
        """Appends one bar; the lines' values at it, by name."""
        records = _records(bar)
        _append(self._handle, records.ctypes.data, len(records), ctypes.byref(self._from), self._last.ctypes.data)
        self._count += len(records)
        return self._result()

    def update(self, bar):
        """Replaces the last bar with `bar`; the lines' values at it, by name."""
        records = _records(bar)
        if len(records) != 1:
            raise ValueError("update takes one bar")
        _revise(self._handle, records.ctypes.data, ctypes.byref(self._from), self._last.ctypes.data)
        return self._result()

    def extend(self, bars):
        """Appends every bar of `bars` (a DataFrame or bar records, oldest first); their lines' values as a
        DataFrame on the frame's index (a RangeIndex of bar numbers for records)."""
        import pandas as pd

        records = _records(bars)
        start = self._count
        if len(records):
            _append(self._handle, records.ctypes.data, len(records), ctypes.byref(self._from), None)
            self._count += len(records)
            self.changed_from = self._from.value
        values = self._values(start, len(records))
        index = bars.index if hasattr(bars, "index") and len(bars.index) == len(records) else pd.RangeIndex(start, self._count)
        return pd.DataFrame(values, index=index, columns=self.names)

    def _values(self, start, count, firsts=None):
        values = np.empty((count, len(self.names)), np.float32)
        _values(self._handle, start, count, values.ctypes.data if count else None,
                firsts.ctypes.data if firsts is not None else None)
        return values

    def frame(self):
        """Every bar's values so far as a DataFrame (bar numbers as its index), the first valid indices in
        `attrs["starts"]`: what barlines.formula gives on all the bars so far."""
        import pandas as pd

        firsts = np.empty(len(self.names), np.int64)
        frame = pd.DataFrame(self._values(0, self._count, firsts), columns=self.names)
        frame.attrs["starts"] = dict(zip(self.names, (int(s) for s in firsts)))
        return frame
