"""Line: a line as a float32 numpy array that carries its first valid index and its name."""
import numpy as np


class Line(np.ndarray):
    """A line: a float32 numpy array, NaN before its first valid index `start`, named `name` as the
    `barlines` command names its column (`MYMACLOSE(20)`).

    A Line is an ndarray wherever one is taken (numpy, pandas, `.mean()`, `.tolist()`, `.astype()`,
    `.copy()`; ta-lib-python, which takes doubles alone, as `line.astype(float)`); `line.values` is the
    same memory as a plain ndarray. Passed as the series of
    another function, it brings its start along. Element-wise arithmetic gives a Line valid from the larger
    start of its operands (named None); `copy()`, `astype()` and a slice `line[k:]` keep the start (as it
    falls in the slice); reductions, comparisons and other indexing give plain arrays and numbers. Where
    numpy makes a Line by other means (a reshape, `np.where`), its start is None: passed on, such a line
    is valid from its first element that is no NaN. `to_series()` makes a pandas Series.
    """

    # Class defaults rather than __array_finalize__, which would cost a third of a call on every view.
    start = None
    name = None

    def __new__(cls, values, start=0, name=None):
        line = np.asarray(values).view(cls)
        line.start, line.name = None if start is None else int(start), name
        return line

    def copy(self, order="C"):
        return _like(self, super().copy(order), self.start)

    def astype(self, dtype, *arguments, **keywords):
        return _like(self, super().astype(dtype, *arguments, **keywords), self.start)

    @property
    def values(self):
        """The line as a plain ndarray, without a copy."""
        return self.view(np.ndarray)

    def __array_ufunc__(self, ufunc, method, *inputs, out=None, **kwargs):
        starts = [x.start for x in inputs if isinstance(x, Line) and x.start is not None]
        inputs = tuple(x.view(np.ndarray) if isinstance(x, Line) else x for x in inputs)
        if out is not None:
            kwargs["out"] = tuple(x.view(np.ndarray) if isinstance(x, Line) else x for x in out)
        result = getattr(ufunc, method)(*inputs, **kwargs)
        if method != "__call__":
            return result
        start = max(starts, default=None)
        if out is not None:
            for given in out:
                if isinstance(given, Line):
                    given.start = start
            return out[0] if len(out) == 1 else out
        if isinstance(result, tuple):
            return tuple(_line_of(part, start) for part in result)
        return _line_of(result, start)

    def __getitem__(self, key):
        item = super().__getitem__(key)
        if not isinstance(item, Line):
            return item
        if type(key) is slice and key.step in (None, 1) and self.ndim == 1:
            start = self.start
            if start is not None and len(self):
                start = max(start - range(len(self))[key].start, 0)
            return _like(self, item, start)
        return item.view(np.ndarray)

    def __reduce__(self):
        return Line, (self.view(np.ndarray), self.start, self.name)

    def __repr__(self):
        values = np.array_repr(self.view(np.ndarray))
        return f"Line({values[len('array('):-1]}, start={self.start}, name={self.name!r})"

    def to_series(self, index=None):
        """The line as a float32 pandas Series named like the line, on `index` (default: 0, 1, ...), with
        its first valid index in `attrs["start"]`."""
        import pandas as pd

        series = pd.Series(self.view(np.ndarray), index=index, name=self.name, copy=False)
        if self.start is not None:
            series.attrs["start"] = self.start
        return series


Line.__module__ = "barlines"  # as the package shows it


def _like(line, result, start):
    """`result`, made from `line`, as a Line named like it valid from `start`."""
    if isinstance(result, Line):
        result.start, result.name = start, line.name
    return result


def _line_of(result, start):
    """An element-wise result as a Line valid from `start`, when it is a floating array."""
    if isinstance(result, np.ndarray) and result.ndim and result.dtype.kind == "f":
        line = result.view(Line)
        line.start, line.name = start, None
        return line
    return result
