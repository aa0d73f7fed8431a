"""The lines of many instruments on a Dask cluster, each instrument computed whole, with the same bits as
on one machine.

    import barlines, barlines.dask
    result = barlines.dask.compute(frame, {"ma20": lambda b: barlines.MYMACLOSE(b, 20)}, by="symbol")

Needs Dask's dataframe and, for a cluster, distributed (Debian: python3-dask, python3-distributed).
"""
try:
    import dask
    import dask.dataframe as dd
    import numpy as np
    import pandas as pd
except ImportError as error:  # pragma: no cover - what the message says is the point
    raise ImportError("barlines.dask needs Dask with its dataframe and pandas: install Debian's python3-dask "
                      "and python3-distributed (or pip install 'dask[dataframe]' distributed)") from error

from ._bars import dates_in_order

__all__ = ["compute"]


def compute(frame, lines, by, whole=False):
    """The lines of every instrument of `frame`, as a lazy dask DataFrame.

    frame: a dask DataFrame of bars with the columns the pandas functions accept (open, high, low, close,
        volume and amount optional, a date column or a date index) and the instrument column `by`, in any
        order and any partitioning.
    lines: {output column: function of one instrument's bars}, each function taking a pandas DataFrame of
        that instrument's bars, oldest first, and returning a Series or a Line of their length, e.g.
        {"ma20": lambda b: barlines.MYMACLOSE(b, 20)}.
    by: the instrument column.
    whole: True where each partition of `frame` already holds every bar of the instruments in it, as
        `dd.read_csv("bars/*.csv", include_path_column=by, blocksize=None)` gives for one file per
        instrument: then nothing is shuffled (see Grouping).

    Returns a dask DataFrame with the columns `by`, `date` (the bars' dates as given) and one float32 column
    per line, each instrument's rows together and oldest first, on a fresh index within each partition.

    Grouping: the recursive smoothers and the window lines need every earlier bar, so an instrument is
    never split. The frame is shuffled once on `by` (every row moves to the partition of its instrument,
    which costs a pass of the data over the network and memory for it on the workers); then each partition
    computes its instruments one by one, each over its whole series in date order, with the functions as
    given: the values are the bits those functions give on that instrument's pandas frame on one machine.
    Dask's shuffle cuts every input partition into a piece per output partition, a task each: partitions
    of about a million bars cost far less than many small ones. A categorical `by` column (as read_csv's
    include_path_column gives) hashes and moves faster than Python strings.
    With `whole`, each partition computes its own instruments where it lies, and no row moves. That is
    checked: the instruments of every partition are gathered (a list of names each, nothing else), and an
    instrument found in two partitions fails the computation with both partitions and its name, as a split
    instrument would give two wrong lines. So every partition's result waits for that check, as after a
    shuffle every output waits for every input: the memory is the same, the pass over the network is gone.

    Errors: an instrument whose bars or lines raise (a bad date, two bars at one time, a refused call)
    raises that error, of the same type, with `by=value: ` before its message; as Dask does with any task
    that raises, the whole computation then fails and returns no result, so that no result is ever missing
    an instrument without a word. Check or filter bad instruments before, or catch inside a line function
    to give NaN instead.
    """
    if by not in frame.columns:
        raise ValueError(f"{by!r} is not a column of the frame (columns: {', '.join(map(str, frame.columns))})")
    meta = _meta(frame._meta, lines, by)
    if not whole:
        return frame.shuffle(on=by).map_partitions(_partition, lines, by, meta=meta, enforce_metadata=False)
    computed = frame.map_partitions(_partition, lines, by, meta=meta, enforce_metadata=False)
    instruments = [dask.delayed(_instruments)(part, by) for part in computed.to_delayed(optimize_graph=False)]
    checked = dask.delayed(_each_in_one_partition)(instruments, by)
    return computed.map_partitions(_after, checked, meta=meta, enforce_metadata=False)


def _meta(sample, lines, by):
    dates, _ = dates_in_order(sample)
    date_dtype = dates.dtype if dates is not None else np.dtype("int64")
    columns = {by: sample[by].dtype, "date": date_dtype}
    columns.update({name: np.dtype(np.float32) for name in lines})
    return pd.DataFrame({name: pd.Series(dtype=dtype) for name, dtype in columns.items()})


def _partition(part, lines, by):
    pieces = [_instrument(bars, value, lines, by) for value, bars in part.groupby(by, sort=True, observed=True)]
    if not pieces:
        return _meta(part.iloc[:0], lines, by)
    return pd.concat(pieces, ignore_index=True)


def _instruments(part, by):
    return part[by].dropna().unique().tolist()


def _each_in_one_partition(instruments, by):
    """Raises where an instrument lies in two partitions."""
    seen = {}
    for number, names in enumerate(instruments):
        for name in names:
            first = seen.setdefault(name, number)
            if first != number:
                raise ValueError(f"{by}={name!r}: in partitions {first} and {number}, but whole=True says each "
                                 "partition holds whole instruments: read one file per partition "
                                 "(read_csv(..., blocksize=None)), or leave whole=False to shuffle on "
                                 f"{by!r}")


def _after(part, checked):
    return part


def _instrument(bars, value, lines, by):
    """One instrument's lines, its bars put in date order first."""
    try:
        dates, order = dates_in_order(bars)
        if dates is None:
            raise ValueError("bars: no date column and no date index")
        if order is not None:
            bars, dates = bars.iloc[order], np.asarray(dates)[order]
        columns = {by: bars[by].array, "date": np.asarray(dates)}
        for name, function in lines.items():
            line = np.asarray(function(bars), dtype=np.float32)
            if line.shape != (len(bars),):
                raise ValueError(f"line {name!r} has shape {line.shape} for {len(bars)} bars")
            columns[name] = line
    except Exception as error:
        raise _about(error, f"{by}={value!r}: ") from error
    return pd.DataFrame(columns)


def _about(error, prefix):
    """The error with `prefix` before its message, of its own type where that type takes a message."""
    message = prefix + str(error)
    try:
        return type(error)(message)
    except Exception:
        return RuntimeError(message)
