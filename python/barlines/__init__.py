"""The barlines line functions for numpy and pandas, exact to the bit, computed by the barlines library.

Each function has a readable name and the library's own: `sma_close(bars, 20)` is `MYMACLOSE(bars, 20)`,
`ema(x, 12)` is `A9(x, 12)`, `sma(x, 10)` (MYMAVAR), `sma_padded` (A8), `smoothed` (A10), `alpha_smoother`
(A7), `shift` (A11), `highest` (A12), `lowest` (A13), `weighted` (TT), the bar fields `close`, `high`,
`low`, `open`, `volume`, `amount`, `stamp` (A1 ... A6, A22) and the counts `sma_close_lookback`,
`sma_lookback`. `help(barlines.ema)` says what each computes, from when, what a NaN does and how it differs
from TA-Lib and pandas.

A line comes back as a `Line`, a float32 ndarray NaN before its first valid index `line.start`, or, given
pandas, as a float32 Series on the caller's index with the start in `attrs["start"]`. Bars are a pandas
DataFrame or bar records (`bar_records`), and `read_bars(path)` reads a bar file as the command does; a
series is any one-dimensional numeric array, valid from `start=`, else from its first element that is no
NaN at or after the start a Line or a barlines Series carries.
`frame.barlines.sma(20)` and `frame.barlines.add(...)` compute on a DataFrame, by instrument with `by=`.
The library is found next to the package, through the environment variable BARLINES_LIBRARY, or by
`load(path)`.

`formula(text_or_path, bars)` computes formulas ("dif = A9(A1, 12) - A9(A1, 26)", or a formula file) as
the `barlines` command does, through its own engine, and returns their lines as a DataFrame;
`Stream(lines, bars)` keeps them up to date as bars arrive (`append`, `update` of the last bar), with the
same bits.
"""
import inspect

from . import _accessor, _docs
from ._bars import OrderWarning, bar_records
from ._export_table import VERSION as __version__
from ._formulas import formula
from ._library import EXPORTS, load
from ._line import Line
from ._reading import read_bars
from ._lines import make_function
from ._record import BAR_DTYPE, tagBARDATA, tagCALCINFO
from ._stream import Stream

FUNCTIONS = {}  # readable name: function
for _export in EXPORTS:
    _function = make_function(_export)
    _function.__doc__ = _docs.docstring(_export, inspect.signature(_function))
    FUNCTIONS[_export.readable] = _function
    globals()[_export.readable] = globals()[_export.name] = _function
del _export, _function

_accessor.register({**FUNCTIONS, **{export.name: FUNCTIONS[export.readable] for export in EXPORTS}})

__all__ = ["BAR_DTYPE", "EXPORTS", "FUNCTIONS", "Line", "OrderWarning", "Stream", "bar_records", "formula",
           "load", "read_bars", "tagBARDATA", "tagCALCINFO", "__version__"]
__all__ += [export.readable for export in EXPORTS] + [export.name for export in EXPORTS]
