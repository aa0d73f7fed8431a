"""barlines.formula: formulas computed over bars by the engine, through the parser and evaluator of the
`barlines` command itself."""
import ctypes
import os

import numpy as np

from . import _engine
from ._bars import ALL_FIELDS, read_bars

_formula = _engine.door("barlines_engine_formula", [
    ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_size_t,
    ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t),
    ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_void_p)])


def _is_path(text_or_path):
    if isinstance(text_or_path, os.PathLike):
        return True
    return isinstance(text_or_path, str) and "\n" not in text_or_path and os.path.isfile(text_or_path)


def formula(text_or_path, bars):
    """The lines of formulas over `bars`, bit for bit those of `barlines --formulas FILE` or
    `barlines 'FORMULA'`, as a pandas DataFrame of float32 columns on the bars' index.

    `text_or_path` is a formula file (a path: NAME = FORMULA a line, # comments) or formula text: one
    formula (`"A9(A1, 12) - A9(A1, 26)"`, `"dif = ..."`), or several, one a line (or a list of them, taken
    as those lines). Each output line is a
    column, named as the command names it; lines whose names begin with "_" are intermediates and left
    out. A line is NaN before its first valid index, which `frame.attrs["starts"]` holds by column.
    `bars` are as for the line functions (see bar_records). A formula at fault raises ValueError naming
    the formula, its line and column.
    """
    import pandas as pd

    if isinstance(text_or_path, (list, tuple)):
        text_or_path = "\n".join(text_or_path)
    read = read_bars(bars, ALL_FIELDS)
    records = np.ascontiguousarray(read.records)
    count = len(records)
    path = os.fsencode(text_or_path) if _is_path(text_or_path) else None
    text = b"" if path else str(text_or_path).encode("utf-8")
    lines = ctypes.c_size_t()
    names, names_length = _engine.text_out()
    values, starts = ctypes.c_void_p(), ctypes.c_void_p()
    _formula(text, len(text), path, records.ctypes.data if count else None, count, ctypes.byref(lines),
             ctypes.byref(names), ctypes.byref(names_length), ctypes.byref(values), ctypes.byref(starts))
    try:
        columns = _engine.take_text(names, names_length).split("\n")[:-1]
        shape = (lines.value, count)
        computed = np.ctypeslib.as_array(ctypes.cast(values, ctypes.POINTER(ctypes.c_float)), shape).copy() \
            if lines.value and count else np.empty(shape, np.float32)
        first = np.ctypeslib.as_array(ctypes.cast(starts, ctypes.POINTER(ctypes.c_int64)), (lines.value,)).copy() \
            if lines.value else np.empty(0, np.int64)
    finally:
        _engine.free(values)
        _engine.free(starts)
    if read.order is not None:
        caller = np.empty_like(computed)
        caller[:, read.order] = computed
        computed = caller
    index = read.index if read.index is not None else pd.RangeIndex(count)
    frame = pd.DataFrame({k: computed[k] for k in range(len(columns))}, index=index, copy=False)
    frame.columns = columns
    frame.attrs["starts"] = dict(zip(columns, (int(s) for s in first)))
    return frame
