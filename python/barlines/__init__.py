"""The barlines line functions for numpy and pandas, computed by the barlines shared library.

Each of the nineteen exports is a function of the same name: `MYMACLOSE(bars, 5)`, `A9(x, 12)`,
`MYMAVAR(x, 10, start=3)`, `A1(bars)`, `TT(bars, x, 20)`. A line function returns a `Line(values, start)`:
the line as a float32 array, NaN before its first valid index `start`. A companion returns its count.

Bars are a pandas DataFrame or a numpy structured array (see `bar_records`). A series is any
one-dimensional array, converted to float32 (float64 and integer values round to the nearest float32),
valid from `start` on (0 by default); a `Line` passes its values and its start. The library is found next
to the package, through the environment variable BARLINES_LIBRARY, or by `load(path)`.

`formula(text_or_path, bars)` computes formulas ("dif = A9(A1, 12) - A9(A1, 26)", or a formula file) as
the `barlines` command does, through its own engine, and returns their lines as a DataFrame.
"""
from ._bars import OrderWarning, bar_records
from ._formulas import formula
from ._library import EXPORTS, load
from ._lines import Line, make_function
from ._record import BAR_DTYPE, tagBARDATA, tagCALCINFO

globals().update({export.name: make_function(export) for export in EXPORTS})

__all__ = ["BAR_DTYPE", "EXPORTS", "Line", "OrderWarning", "bar_records", "formula", "load", "tagBARDATA",
           "tagCALCINFO"]
__all__ += [export.name for export in EXPORTS]
