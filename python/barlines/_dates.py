"""Dates of bars as the `barlines` command reads them: the wall time as written, the stamp YYYYMMDD.

A date column becomes `Dates`: `wall`, datetime64 values of the time as written (a timezone-aware time
keeps its local time), and `key`, what orders the bars (the instant for timezone-aware times, else the
wall time). Every date must lie in the years 1000 to 9999, the command's four-digit years.
"""
import numpy as np

from ._reading import read_date_texts

_YEARS = (np.datetime64("1000-01-01", "D").astype(np.int64), np.datetime64("10000-01-01", "D").astype(np.int64))
_DAYS_IN_MONTH = np.array([31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31])


class Dates:
    """`wall` and `key` of every bar; `rising` when the bars are known to be in date order already."""

    def __init__(self, wall, key=None, rising=False):
        self._wall = wall
        self._key = key
        self.rising = rising

    @property
    def wall(self):
        if callable(self._wall):
            self._wall = self._wall()
        return self._wall

    @property
    def key(self):
        return self.wall.view(np.int64) if self._key is None else self._key

    def stamps(self):
        """The dates as integers YYYYMMDD, by the civil calendar's arithmetic on day numbers (H. Hinnant's
        days-to-date algorithm), in 32-bit integers, which is several times faster than numpy's calendar."""
        days = _days(self.wall).astype(np.int32) + np.int32(719468)  # days since 0000-03-01
        era = days // 146097
        day_of_era = days - era * 146097
        year_of_era = (day_of_era - day_of_era // 1460 + day_of_era // 36524 - day_of_era // 146096) // 365
        day_of_year = day_of_era - (365 * year_of_era + year_of_era // 4 - year_of_era // 100)
        march_month = (5 * day_of_year + 2) // 153  # 0 for March, 11 for February
        day = day_of_year - (153 * march_month + 2) // 5 + 1
        month = np.where(march_month < 10, march_month + 3, march_month - 9)
        year = year_of_era + era * 400 + (month <= 2)
        return year * 10000 + month * 100 + day

    def text(self, k):
        return str(self.wall[k].astype("datetime64[s]")).replace("T", " ")


def read_dates(values, name, time=None):
    """The dates of a column (or index) `values`: datetimes (timezone-aware ones too), integers YYYYMMDD or
    text in the command's forms. `time`, a column of times of day beside a date column, adds to each date.
    A value that is no such date raises ValueError naming the column."""
    if time is None and _rising_index(values):
        # pandas caches what the index knows of its order; its nanosecond times lie within the years.
        return Dates(lambda: _read(values, name).wall, rising=True)
    dates = _read(values, name)
    if np.isnat(dates.wall).any():
        raise ValueError(f"bars: {name}: no date at row {int(np.flatnonzero(np.isnat(dates.wall))[0])}")
    days = _days(dates.wall)
    if len(days) and (days.min() < _YEARS[0] or days.max() >= _YEARS[1]):
        extreme = dates.wall[np.argmin(days)] if days.min() < _YEARS[0] else dates.wall[np.argmax(days)]
        raise ValueError(f"bars: {name}: {extreme} is out of range (the years 1000 to 9999)")
    if time is not None:
        days = days.astype("datetime64[D]")
        if (dates.wall != days).any():
            raise ValueError(f"bars: {name} holds times of day, and a time column too")
        seconds = _times(time)
        wall = days.astype("datetime64[ns]") + seconds
        dates = Dates(wall, wall.view(np.int64))
    return dates


def _days(wall):
    """datetime64 values as day numbers since 1970-01-01, rounded down."""
    unit, count = np.datetime_data(wall.dtype)
    per_day = {"D": 1, "h": 24, "m": 1440, "s": 86400, "ms": 86400 * 10**3, "us": 86400 * 10**6,
               "ns": 86400 * 10**9}.get(unit)
    if per_day is None or per_day % count:
        return wall.astype("datetime64[D]").view(np.int64)
    return wall.view(np.int64) // (per_day // count)


def _rising_index(values):
    """A pandas DatetimeIndex (not a Series, which would build an index to answer) known to rise."""
    return (getattr(values, "dtype", None) is not None and values.dtype.kind == "M"
            and not hasattr(values, "iloc") and getattr(values, "is_monotonic_increasing", False)
            and values.is_unique and not values.hasnans)


def _read(values, name):
    dtype = getattr(values, "dtype", None)
    if getattr(dtype, "tz", None) is not None:  # pandas' timezone-aware times: ordered by their instants
        instants = np.asarray(values.array.asi8 if hasattr(values, "dt") else values.asi8)
        local = values.dt.tz_localize(None) if hasattr(values, "dt") else values.tz_localize(None)
        return Dates(np.asarray(local, dtype="datetime64[ns]"), instants)
    values = np.asarray(values)
    kind = values.dtype.kind
    if kind == "M":
        return Dates(values)
    if kind in "iu":
        return Dates(_compact_dates(values.astype(np.int64), name))
    if kind in "OUS":
        return Dates(_parse_texts(values, name))
    raise ValueError(f"bars: {name} holds {values.dtype} values, not dates: dates are datetimes, "
                     "integers YYYYMMDD or text such as 2024-01-02")


def _calendar_dates(year, month, day):
    """Which of the (year, month, day) are dates of the calendar in the years 1000 to 9999."""
    leap = (year % 4 == 0) & (year % 100 != 0) | (year % 400 == 0)
    month_days = _DAYS_IN_MONTH[np.clip(month, 1, 12) - 1] + ((month == 2) & leap)
    return (year >= 1000) & (year <= 9999) & (month >= 1) & (month <= 12) & (day >= 1) & (day <= month_days)


def _compact_dates(numbers, name):
    """Integers YYYYMMDD as days, each checked to be a date of the calendar."""
    year, month, day = numbers // 10000, numbers // 100 % 100, numbers % 100
    valid = _calendar_dates(year, month, day)
    if not valid.all():
        bad = numbers[np.flatnonzero(~valid)[0]]
        raise ValueError(f"bars: {name}: {bad} is not a date YYYYMMDD")
    months = ((year - 1970) * 12 + month - 1).astype("datetime64[M]")
    return months.astype("datetime64[D]") + (day - 1).astype("timedelta64[D]")


def _parse_texts(values, name):
    """Date texts, each distinct text read once, by the command's reader (every form it reads, a zone
    naming the clock the time was written in and left as written)."""
    texts, inverse = np.unique(values.astype(str), return_inverse=True)
    return _read_texts(texts, name)[inverse]


def _read_texts(texts, name):
    try:
        return read_date_texts(list(texts))
    except ValueError as error:
        row, _, what = str(error).partition(": ")
        if not row.startswith("row "):
            raise ValueError(f"bars: {name}: {error}") from None
        text = texts[int(row.split()[1])]
        why = what.partition('" ')[2] if what.startswith('"') else ": " + what  # the engine's text quoted as Python does
        raise ValueError(f"bars: {name}: {text!r} {why}".replace(" : ", ": ")) from None


def _times(values):
    """A time column: text HH:MM[:SS] (or datetime.time values, read as their text), as durations: each read
    as the time of a date by the command's reader."""
    texts, inverse = np.unique(np.asarray(values).astype(str), return_inverse=True)
    try:
        wall = read_date_texts(["1970-01-01 " + text for text in texts])
    except ValueError as error:
        row = str(error).partition(": ")[0]
        text = texts[int(row.split()[1])] if row.startswith("row ") else str(error)
        raise ValueError(f"bars: time: {text!r} is not a time of day (HH:MM[:SS])") from None
    return (wall - np.datetime64("1970-01-01", "ns"))[inverse]
