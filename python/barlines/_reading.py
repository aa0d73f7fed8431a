"""Bar files, date texts and column names read by the command's own reader, through the engine: a file or
a text column reads the same in Python as in the `barlines` command, by construction."""
import ctypes
import functools
import os

import numpy as np

from . import _engine
from ._record import BAR_DTYPE

_P = ctypes.POINTER
_read_bars = _engine.door("barlines_engine_read_bars", [
    ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t, _P(ctypes.c_char_p), ctypes.c_size_t, _P(ctypes.c_void_p),
    _P(ctypes.c_void_p), _P(ctypes.c_void_p), _P(ctypes.c_void_p), _P(ctypes.c_size_t), _P(ctypes.c_void_p),
    _P(ctypes.c_size_t)])
_read_dates = _engine.door("barlines_engine_read_dates", [
    _P(ctypes.c_char_p), _P(ctypes.c_size_t), ctypes.c_size_t, ctypes.c_char, _P(ctypes.c_int32),
    _P(ctypes.c_int32), _P(ctypes.c_int32)])
_column_kind = _engine.door("barlines_engine_column_kind", [
    ctypes.c_char_p, ctypes.c_size_t, _P(ctypes.c_void_p), _P(ctypes.c_size_t)])

# Keyword: the command's option. `map` takes "FIELD=COLUMN,..." or a dict, `columns` a list or "A,B,...".
_OPTIONS = {"map": "--map", "columns": "--columns", "date_order": "--date-order", "decimal": "--decimal"}


def _option_words(options):
    words = []
    for key, value in options.items():
        if value is None:
            continue
        if key not in _OPTIONS:
            raise TypeError(f"read_bars: no option {key!r} (the options: {', '.join(_OPTIONS)})")
        if isinstance(value, dict):
            value = ",".join(f"{field}={column}" for field, column in value.items())
        elif not isinstance(value, str):
            value = ",".join(value)
        words += [_OPTIONS[key].encode(), value.encode()]
    return words


def _take(pointer, dtype, count):
    """`count` values of `dtype` from an engine buffer, copied, the buffer freed."""
    try:
        if not count:
            return np.zeros(0, dtype=dtype)
        size = count * np.dtype(dtype).itemsize
        return np.frombuffer(ctypes.string_at(pointer.value, size), dtype=dtype).copy()
    finally:
        _engine.free(pointer)


def read_bars(path, **options):
    """The bars of the bar file at `path` (a CSV, TSV or text file, gzip too; "-" for standard input) as a
    pandas DataFrame, read by the `barlines` command's own reader: the frame the command computes on.

    Columns `date` (datetime64[ns]: the bar's date and time of day as written, fractions of seconds kept),
    `open`, `high`, `low`, `close`, `volume` and `amount` (float32, NaN where the file has none), oldest
    first. The reader's notes
    (what it decided where the file is not the plain case) are in `frame.attrs["notes"]`. Options, as the
    command's: `map` ("close=adj_close" or {"close": "adj_close"}), `columns` (the file's column names in
    order), `date_order` ("dmy" or "mdy") and `decimal` ("." or ","). A file the reader refuses raises
    ValueError with the command's message.
    """
    import pandas as pd

    words = _option_words(options)
    array = (ctypes.c_char_p * max(len(words), 1))(*words)
    records, dates, seconds, nanoseconds, notes = (ctypes.c_void_p() for _ in range(5))
    count, notes_length = ctypes.c_size_t(), ctypes.c_size_t()
    _read_bars(os.fsencode(path), None, 0, array, len(words) // 2, ctypes.byref(records), ctypes.byref(dates),
               ctypes.byref(seconds), ctypes.byref(nanoseconds), ctypes.byref(count), ctypes.byref(notes),
               ctypes.byref(notes_length))
    n = count.value
    bars = _take(records, BAR_DTYPE, n)
    days, times, fractions = _take(dates, np.int32, n), _take(seconds, np.int32, n), _take(nanoseconds, np.int32, n)
    text = _engine.take_text(notes, notes_length)
    frame = pd.DataFrame({"date": _wall_times(days, times, fractions.astype(np.int64)),
                          **{name: bars[field] for name, field in _BAR_COLUMNS}})
    frame.attrs["notes"] = text.splitlines()
    return frame


_BAR_COLUMNS = (("open", "priceA"), ("high", "priceB"), ("low", "priceC"), ("close", "close"), ("volume", "extraA"),
                ("amount", "extraB"))


def _wall_times(dates, seconds, nanoseconds):
    """datetime64[ns] of dates YYYYMMDD, seconds of the day and nanoseconds of the second."""
    dates = dates.astype(np.int64)
    months = ((dates // 10000 - 1970) * 12 + dates // 100 % 100 - 1).astype("datetime64[M]")
    days = months.astype("datetime64[D]") + (dates % 100 - 1).astype("timedelta64[D]")
    return days.astype("datetime64[ns]") + (seconds.astype(np.int64) * 10**9 + nanoseconds).astype("timedelta64[ns]")


def read_date_texts(texts, date_order=None):
    """Date texts read as the reader reads a bar file's date column, as datetime64[ns] of the time as written.
    A text that is no date raises ValueError("row N: ...") counting from 0."""
    encoded = [text.encode() for text in texts]
    count = len(encoded)
    pointers = (ctypes.c_char_p * max(count, 1))(*encoded)
    lengths = (ctypes.c_size_t * max(count, 1))(*(len(text) for text in encoded))
    dates, seconds, nanoseconds = (np.zeros(max(count, 1), np.int32) for _ in range(3))
    order = {"dmy": b"d", "mdy": b"m", None: b"\0"}[date_order]
    _read_dates(pointers, lengths, count, order, dates.ctypes.data_as(_P(ctypes.c_int32)),
                seconds.ctypes.data_as(_P(ctypes.c_int32)), nanoseconds.ctypes.data_as(_P(ctypes.c_int32)))
    return _wall_times(dates[:count], seconds[:count], nanoseconds[:count].astype(np.int64))


@functools.lru_cache(maxsize=4096)
def column_kind(name):
    """What a column name means by the reader's one table of names, in any of its languages: "open",
    "high", "low", "close", "volume", "tickvol", "amount", "date", "datetime", "timestamp", "opentime",
    "time", or "" for none."""
    encoded = name.encode()
    buffer, length = _engine.text_out()
    _column_kind(encoded, len(encoded), ctypes.byref(buffer), ctypes.byref(length))
    return _engine.take_text(buffer, length)
