"""Bars from a pandas DataFrame or a numpy structured array, as the library's bar records."""
import numpy as np

from ._record import BAR_DTYPE

# Bar field, the column's names, and whether the column may be missing (the field is then NaN): the
# default mapping of the `barlines` command.
_FIELDS = (
    ("priceA", ("open",), False),
    ("priceB", ("high",), False),
    ("priceC", ("low",), False),
    ("close", ("close",), False),
    ("extraA", ("volume", "vol"), True),
    ("extraB", ("amount", "turnover"), True),
)
# Date columns in order of preference; without one the stamp is 0.
_DATE_NAMES = ("date", "datetime", "timestamp", "time")
_INT32 = np.iinfo(np.int32)


def bar_records(bars):
    """The bars as a contiguous numpy array of the library's bar records (dtype BAR_DTYPE).

    `bars` is a pandas DataFrame or a numpy structured array with the columns open, high, low and close,
    optionally volume (or vol) and amount (or turnover), NaN when missing, and date (or datetime,
    timestamp, time), a stamp of 0 when missing; names match without regard to case, and a DataFrame may
    hold the dates in its index instead. The bars are taken in the order given, the earliest first.
    Prices and volumes are converted to float32, rounding to nearest; the stamp is the date as the
    integer YYYYMMDD. An array of bar records is passed through, so that converting once serves many
    calls.
    """
    if isinstance(bars, np.ndarray) and bars.dtype == BAR_DTYPE:
        return np.ascontiguousarray(bars)
    columns = _columns(bars)
    count = len(next(iter(columns.values()))) if columns else 0
    records = np.zeros(count, dtype=BAR_DTYPE)
    for field, names, optional in _FIELDS:
        found = [name for name in names if name in columns]
        if len(found) > 1:
            raise ValueError(f"bars: both {found[0]!r} and {found[1]!r} columns")
        if found:
            with np.errstate(over="ignore"):
                records[field] = _column(columns[found[0]], found[0], count).astype(np.float32)
        elif optional:
            records[field] = np.nan
        else:
            raise ValueError(f"bars: no column {names[0]!r} (columns: {', '.join(columns) or 'none'})")
    date = next((name for name in _DATE_NAMES if name in columns), None)
    if date is not None:
        records["stamp"] = _stamps(_column(columns[date], date, count))
    return records


def _columns(bars):
    if hasattr(bars, "columns") and hasattr(bars, "index"):  # a pandas DataFrame
        columns = {str(name).lower(): bars[name].to_numpy() for name in bars.columns}
        index = bars.index
        dated = any(name in columns for name in _DATE_NAMES)
        if not dated and (str(index.name).lower() in _DATE_NAMES or index.dtype.kind == "M"):
            columns["date"] = index.to_numpy()
        return columns
    array = np.asarray(bars)
    if array.dtype.names is None:
        raise TypeError("bars: expected a pandas DataFrame or a numpy structured array with named columns")
    return {name.lower(): array[name] for name in array.dtype.names}


def _column(values, name, count):
    values = np.asarray(values)
    if values.ndim != 1 or len(values) != count:
        raise ValueError(f"bars: column {name!r} has shape {values.shape}, expected ({count},)")
    return values


def _stamps(dates):
    """Dates as integers YYYYMMDD: integers are taken as they are, dates and date strings are converted."""
    if dates.dtype.kind in "iu":
        if len(dates) and (dates.min() < _INT32.min or dates.max() > _INT32.max):
            raise ValueError("bars: a date does not fit in the 32-bit stamp")
        return dates.astype(np.int32)
    try:
        days = dates.astype("datetime64[D]")
    except (TypeError, ValueError) as error:
        raise ValueError(f"bars: dates must be integers YYYYMMDD or dates: {error}") from None
    if np.isnat(days).any():
        raise ValueError("bars: a date is missing")
    months = days.astype("datetime64[M]")
    year = months.astype(np.int64) // 12 + 1970
    month = months.astype(np.int64) % 12 + 1
    day = (days - months).astype(np.int64) + 1
    return (year * 10000 + month * 100 + day).astype(np.int32)
