"""The docstrings of the line functions: what each computes, from when, what a NaN does, and how it
differs from the function of that name in TA-Lib and pandas; the table's columns fill in the rest."""
import textwrap

# By readable name: (what it computes, its NaN rule, beside TA-Lib and pandas, a two-line example).
NOTES = {
    "sma_close": (
        "The N-bar simple moving average of the bars' close.",
        "A NaN close makes the N outputs whose window holds it NaN.",
        "talib.SMA(close, N) and close.rolling(N).mean() start at the same index, N - 1; the window is summed "
        "in single precision from the newest bar back, then divided in double, so values differ from "
        "pandas' double-precision sums in the last float32 digits.",
        "ma = barlines.sma_close(bars, 20)      # valid from index 19\n"
        "bars['ma20'] = ma                     # NaN before"),
    "sma_close_lookback": (
        "How many bars sma_close(bars, N) reaches back: N - 1 (a count, not a line).",
        "None: no series is read.",
        "Like talib.SMA_Lookback(N).",
        "barlines.sma_close_lookback(None, 20)  # 19\n"
        "barlines.MYMACLOSE_CALC_PREV(None, 20) # the same"),
    "sma": (
        "The N-bar simple moving average of X, each window within X's valid elements (from a on).",
        "A NaN in X makes the N outputs whose window holds it NaN.",
        "talib.SMA and x.rolling(N).mean() give the same windows for a = 0. Where X starts later, sma starts "
        "at a + N - 1, as TA-Lib does after its leading NaNs; pandas gives NaN for every window that reaches "
        "before a. Sums are single precision, newest first, divided in double.",
        "line = barlines.sma(frame['close'], 20)   # a Series, valid from 19\n"
        "barlines.sma(line, 5).attrs['start']      # 23: the start travels"),
    "sma_lookback": (
        "How many bars sma(x, N) reaches back: N - 1 (a count, not a line).",
        "None: the series is not read.",
        "Like talib.SMA_Lookback(N).",
        "barlines.sma_lookback(x, 20)   # 19\n"
        "barlines.MYMAVAR_CALC_PREV(x, 20)  # the same"),
    "sma_padded": (
        "The N-bar simple moving average of X from index N - 1 whatever a is: windows that reach before a "
        "average the copies of X[a] that fill X there.",
        "A NaN in X makes the N outputs whose window holds it NaN.",
        "For a = 0 the same windows as talib.SMA and rolling(N).mean(); for a later start it gives values "
        "where both give NaN (TA-Lib, pandas and sma start at a + N - 1).",
        "barlines.sma_padded(x, 3, start=5).start   # 2: padded from X[5]\n"
        "barlines.sma(x, 3, start=5).start          # 7"),
    "ema": (
        "The exponential moving average R[i] = (2*X[i] + (N-1)*R[i-1]) / (N+1), from index a + N - 1.",
        "A NaN in X makes that output and every later one NaN: the recursion carries it for good.",
        "The weight 2/(N+1) is TA-Lib's EMA and pandas' ewm(span=N, adjust=False). The seed differs: the "
        "first output, at a + N - 1, steps from X[a+N-2] itself, where talib.EMA starts from the mean of "
        "the first N values and pandas from X[0] (adjust=False) or with decaying weights (adjust=True); on "
        "daily closes that is a few percent at the first outputs, fading within a few times N bars. "
        "pandas skips a NaN (ignore_na) where ema ends.",
        "line = barlines.ema(frame['close'], 12)   # valid from 11\n"
        "barlines.ema(line, 9).attrs['start']      # 19: an ema of the ema"),
    "smoothed": (
        "The smoothed average with weight M of N: R[i] = (M*X[i] + (N-M)*R[i-1]) / N, from index a + N - 1; "
        "M = 1 is Wilder's smoothing.",
        "A NaN in X makes that output and every later one NaN.",
        "With M = 1 the weight of TA-Lib's Wilder smoothing (inside RSI and ATR) and of pandas' "
        "ewm(alpha=1/N, adjust=False). The seed is X[a+N-2] itself (TA-Lib: the mean of the first N values; "
        "pandas: X[0]); the difference fades within a few times N bars.",
        "line = barlines.smoothed(frame['close'], 14, 1)   # Wilder, valid from 13\n"
        "barlines.A10(frame['close'], 14, 1)                # the same"),
    "alpha_smoother": (
        "The smoother with integer weight N: R[i] = N*X[i] + (1-N)*R[i-1], from index a + N - 1. N = 1 gives "
        "X itself; a larger N extrapolates beyond X.",
        "A NaN in X makes that output and every later one NaN.",
        "No TA-Lib function; pandas' ewm(alpha=N, adjust=False) where alpha may exceed 1, which pandas "
        "refuses. Seeded like ema, from X[a+N-2].",
        "line = barlines.alpha_smoother(x, 2)   # 2*X[i] - R[i-1], valid from 1\n"
        "barlines.A7(x, 2)                      # the same"),
    "shift": (
        "X shifted N bars later: R[i] = X[i-N], from index a + N.",
        "A NaN moves with its element.",
        "pandas' x.shift(N) where X is valid; before a + N it is NaN. TA-Lib has none.",
        "barlines.shift(frame['close'], 1)   # yesterday's close\n"
        "barlines.A11(frame['close'], 1)     # the same"),
    "highest": (
        "The highest X of the last N bars (the window shortened to the bars from a over the first N), or "
        "with N = 0 the highest since a; valid from a.",
        "N > 0: NaN exactly where X[i] is NaN, otherwise the highest number of the window. N = 0: the "
        "running highest from X[a], a later NaN passed over; a NaN at a makes the whole line NaN.",
        "talib.MAX(x, N) and x.rolling(N).max() give NaN for the first N - 1 bars where highest gives the "
        "highest so far; from a + N - 1 on the values are the same for numbers. N = 0 is x.expanding().max().",
        "barlines.highest(frame['high'], 20)   # valid from 0\n"
        "barlines.highest(frame['high'], 0)    # the highest so far"),
    "lowest": (
        "The lowest X of the last N bars (the window shortened to the bars from a over the first N), or "
        "with N = 0 the lowest since a; valid from a.",
        "Unlike highest, a NaN is let in and the next element compared replaces it. N = 0: NaN exactly "
        "where X is NaN, then the lowest since. N > 0: each window is scanned from X[i], then newest to "
        "oldest once it is full (oldest to newest over the first N outputs); the output is NaN where a NaN "
        "is the last element scanned, else the lowest of the elements scanned after the last NaN.",
        "talib.MIN(x, N) and x.rolling(N).min() give NaN for the first N - 1 bars where lowest gives the "
        "lowest so far; from a + N - 1 on the values are the same for numbers. N = 0 is x.expanding().min().",
        "barlines.lowest(frame['low'], 20)   # valid from 0\n"
        "barlines.lowest(frame['low'], 0)    # the lowest so far"),
    "weighted": (
        "The 20-term weighted line: weight 20 on the bar's (3*close + low + open + high) / 6, 19 down to 1 on "
        "X[i-1] to X[i-19], over 210 (below index 19 over the weights of the terms that exist); valid from "
        "a + N.",
        "A NaN in X or in a bar's prices makes the outputs whose terms hold it NaN (up to 20 of them).",
        "No TA-Lib or pandas function: close to talib.WMA(x, 20) with the newest term replaced by the bar's "
        "weighted price.",
        "barlines.weighted(bars, barlines.close(bars), 20)   # a Series on the bars' index\n"
        "barlines.TT(bars, bars['close'], 20)                # the same"),
}

# The bar fields: (field, the column it comes from).
_FIELDS = {"close": ("close", "close"), "high": ("priceB", "high"), "low": ("priceC", "low"),
           "open": ("priceA", "open"), "volume": ("extraA", "volume"), "amount": ("extraB", "amount")}
for _name, (_field, _column) in _FIELDS.items():
    NOTES[_name] = (
        f"The {_column} of each bar (the bar field {_field}), its bits as stored: float32, valid from 0.",
        "A NaN stays where it is.",
        f"The same values as bars['{_column}'].astype('float32').",
        f"barlines.{_name}(bars)               # a float32 Series on the bars' index\n"
        f"barlines.sma(barlines.{_name}(bars), 5)   # a line of it")
NOTES["stamp"] = (
    "The date of each bar as the number YYYYMMDD, rounded to the nearest float32 (which holds every "
    "integer only up to 2**24: 20040819 becomes 20040820); valid from 0.",
    "None: every bar has a stamp (0 without a date).",
    "No TA-Lib or pandas function; bars.index.strftime('%Y%m%d').astype(int) before the rounding.",
    "barlines.stamp(bars)          # 2.004082e+07, ...\n"
    "barlines.A22(bars)            # the same")


def docstring(export, signature):
    """The docstring of one export's function, from its notes and the table."""
    computes, nan_rule, peers, example = NOTES[export.readable]
    paragraphs = [computes, f"Also barlines.{export.name}{signature}, its name in the library."]
    if export.kind == "line":
        paragraphs += [f"First valid index: {export.first_valid} (a: the start of x). NaN rule: {nan_rule}",
                       f"Beside TA-Lib and pandas: {peers}"]
    lines = []
    for paragraph in paragraphs:
        lines += textwrap.wrap(paragraph, _WIDTH) + [""]
    for argument in _arguments(export):
        lines += textwrap.wrap(argument, _WIDTH, subsequent_indent="    ") if argument else [""]
    lines += ["", "Example:", *("    " + line for line in example.splitlines())]
    return "\n".join(lines)


_WIDTH = 96


def _arguments(export):
    kinds = [] if export.arguments == "none" else export.arguments.split("_")
    takes_series = kinds[:1] == ["series"]
    lines = []
    if not takes_series or export.bars == "read":
        lines.append("bars: a pandas DataFrame of bars (date index or column, open, high, low, close, volume, "
                     "amount) or bar records (bar_records).")
    if takes_series:
        lines.append("x: the series: a Line, a pandas Series (beside pandas bars: on their index) or a "
                     "one-dimensional numeric array of the bars' length, converted to float32.")
    meaning = {"n": "the period N", "m": "the weight M"}
    for label in ("n", "m")[: kinds.count("number")]:
        lines.append(f"{label}: {meaning[label]}, a number, truncated toward zero (its low 32 bits kept).")
    if takes_series:
        lines.append("start: a, the first valid index of x; default: the first element of x that is no NaN, "
                     "at or after the start a Line or a barlines Series carries.")
    if export.kind == "line":
        lines += ["", "Returns a Line (a float32 ndarray with .start and .name); a pandas Series on the "
                  "caller's index, with the first valid index in attrs['start'], when given pandas. Raises "
                  "ValueError with the reason when the library refuses the call."]
    else:
        lines += ["", "Returns the count."]
    return lines
