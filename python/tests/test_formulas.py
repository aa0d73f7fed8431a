"""barlines.formula: the element-wise semantics against numpy float32, each recipe of formulas/ bit for bit
against an independent float32 implementation of its definition written here, and against TA-Lib's
published regression values; the command gives the same bits, and errors name the formula's place."""
import csv
import ctypes
import os
import platform
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import barlines
from conftest import REPOSITORY

F32 = np.float32
RECIPES = REPOSITORY / "formulas"
PEERS = REPOSITORY / "tests" / "data" / "peers"
SAMPLE = os.environ.get("BARLINES_SAMPLE_BARS", str(REPOSITORY / "data" / "daily-2004-2008.csv"))


def same_bits(actual, expected):
    """Equal bits where the expected value is a number; any NaN where it is a NaN (a computed NaN may
    differ in its payload)."""
    actual, expected = np.asarray(actual, F32), np.asarray(expected, F32)
    nan = np.isnan(expected)
    return bool(np.array_equal(np.isnan(actual), nan) and
                np.array_equal(actual[~nan].view(np.uint32), expected[~nan].view(np.uint32)))


def assert_line(frame, name, expected):
    first = frame.attrs["starts"][name]
    assert first == expected.first, name
    assert same_bits(frame[name].to_numpy()[first:], expected.values[first:]), name
    assert np.isnan(frame[name].to_numpy()[:first]).all(), name


# The special values of float arithmetic: signed zeros, subnormals, the extremes, infinities and NaN.
SPECIAL = F32([0.0, -0.0, 1.0, -1.0, 2.5, -3.0, 1e-45, -1e-45, 1.1754942e-38, 3.4028235e38, -3.4028235e38,
               np.inf, -np.inf, np.nan])


@pytest.fixture(scope="module")
def special_bars():
    """Every pair of special values: close x, high y, low z (y of the next pair), open 0.1."""
    x = np.repeat(SPECIAL, len(SPECIAL))
    y = np.tile(SPECIAL, len(SPECIAL))
    bars = np.zeros(len(x), dtype=barlines.BAR_DTYPE)
    bars["close"], bars["priceB"], bars["priceC"], bars["priceA"] = x, y, np.roll(y, 1), F32(0.1)
    return bars


def truth(v):
    return (v != 0) & ~np.isnan(v)


def flag(b):
    return b.astype(F32)


def ordered(v, w, test):
    return flag(test(v, w) & ~np.isnan(v) & ~np.isnan(w))


def extreme(v, w, pick, zeros):
    """max or min: NaN with a NaN operand; of +0 and -0 the one `zeros` gives (AND of the bits: +0,
    OR: -0)."""
    signed = zeros(v.view(np.uint32), w.view(np.uint32)).view(F32)
    return np.where(np.isnan(v) | np.isnan(w), F32(np.nan), np.where(v == w, signed, pick(v, w))).astype(F32)


# Each formula over the special bars, and its numpy float32 reference (x close, y high, z low).
SEMANTICS = [
    ("A1 + A2", lambda x, y, z: x + y),
    ("A1 - A2", lambda x, y, z: x - y),
    ("A1 * A2", lambda x, y, z: x * y),
    ("A1 / A2", lambda x, y, z: x / y),
    ("A1 * A2 + A3", lambda x, y, z: (x * y) + z),  # rounded twice: no fused multiply-add
    ("A1 - A2 - A3", lambda x, y, z: (x - y) - z),
    ("A1 - (A2 - A3)", lambda x, y, z: x - (y - z)),
    ("-A1", lambda x, y, z: -x),
    ("- -A1", lambda x, y, z: x),
    ("A1 / 0", lambda x, y, z: x / F32(0)),
    ("A1 / -0", lambda x, y, z: x / F32(-0.0)),
    ("A1 * 0.1", lambda x, y, z: x * F32(0.1)),
    ("A1 + 1e-45", lambda x, y, z: x + F32(1e-45)),
    ("A1 * 16777217", lambda x, y, z: x * F32(16777216)),
    ("A4", lambda x, y, z: np.full_like(x, F32(0.1))),
    ("-0", lambda x, y, z: np.full_like(x, F32(-0.0))),
    ("A1 < A2", lambda x, y, z: ordered(x, y, np.less)),
    ("A1 <= A2", lambda x, y, z: ordered(x, y, np.less_equal)),
    ("A1 > A2", lambda x, y, z: ordered(x, y, np.greater)),
    ("A1 >= A2", lambda x, y, z: ordered(x, y, np.greater_equal)),
    ("A1 == A2", lambda x, y, z: ordered(x, y, np.equal)),
    ("A1 != A2", lambda x, y, z: ordered(x, y, np.not_equal)),  # NaN is no value: 0 with a NaN
    ("A1 and A2", lambda x, y, z: flag(truth(x) & truth(y))),
    ("A1 or A2", lambda x, y, z: flag(truth(x) | truth(y))),
    ("not A1", lambda x, y, z: flag(~truth(x))),  # not NaN is 1
    ("if(A1, A2, A3)", lambda x, y, z: np.where(truth(x), y, z)),
    ("if(A1, 2, A3)", lambda x, y, z: np.where(truth(x), F32(2), z)),
    ("if(A1, A2, -0)", lambda x, y, z: np.where(truth(x), y, F32(-0.0))),
    ("if(nan, A2, A3)", lambda x, y, z: z),
    ("1 / A1", lambda x, y, z: F32(1) / x),
    ("0.1 - A1", lambda x, y, z: F32(0.1) - x),
    ("abs(A1)", lambda x, y, z: np.abs(x)),
    ("sqrt(A1)", lambda x, y, z: np.sqrt(x)),
    ("max(A1, A2)", lambda x, y, z: extreme(x, y, np.maximum, np.bitwise_and)),
    ("min(A1, A2)", lambda x, y, z: extreme(x, y, np.minimum, np.bitwise_or)),
    ("max(A1, 0)", lambda x, y, z: extreme(x, np.zeros_like(x), np.maximum, np.bitwise_and)),
    ("min(-0, A2)", lambda x, y, z: extreme(np.full_like(y, F32(-0.0)), y, np.minimum, np.bitwise_or)),
]


def test_semantics_match_numpy_float32(special_bars):
    frame = barlines.formula("\n".join(f for f, _ in SEMANTICS), special_bars)
    x, y, z = special_bars["close"], special_bars["priceB"], special_bars["priceC"]
    with np.errstate(all="ignore"):
        for text, reference in SEMANTICS:
            column = frame.columns[[f for f, _ in SEMANTICS].index(text)]
            assert frame.attrs["starts"][column] == 0
            assert same_bits(frame[column], reference(x, y, z)), text


def test_first_valid_index_is_the_largest_of_the_operands(special_bars):
    frame = barlines.formula("a = A1 + MYMACLOSE(3)\nb = if(A11(A1, 5), A2, MYMACLOSE(2))\nc = 1 + 2\n"
                             "d = A9(1 + 3, 3)", special_bars)
    assert frame.attrs["starts"] == {"a": 2, "b": 5, "c": 0, "d": 2}
    assert (frame["c"] == 3).all()
    # A number as a series is valid everywhere, so the smoother of a constant is that constant.
    assert (frame["d"].to_numpy()[2:] == 4).all()


# An independent implementation of the lines the recipes use: each library function as its definition
# reads (double arithmetic where it says so, stored to float32 each step), each series filled before its
# first valid index with its first valid value and the smoothers seeded by the series as passed, as the
# host does.
class Series:
    def __init__(self, values, first):
        values = np.array(values, F32)
        if first < len(values):
            values[:first] = values[first]
        else:
            values[:] = np.nan
        self.values, self.first = values, first


def close(bars):
    return Series(bars["close"], 0)


def high(bars):
    return Series(bars["priceB"], 0)


def low(bars):
    return Series(bars["priceC"], 0)


def elementwise(operation, *operands):
    first = max(o.first if isinstance(o, Series) else 0 for o in operands)
    with np.errstate(all="ignore"):
        values = operation(*(o.values if isinstance(o, Series) else F32(o) for o in operands))
    return Series(values, first)


def smoother(x, n, step):
    r = x.values.copy()
    for i in range(n - 1, len(r)):
        previous = 0.0 if i == 0 else float(r[i - 1])
        r[i] = F32(step(float(x.values[i]), previous))
    return Series(r, x.first + n - 1)


def exponential(x, n):  # A9
    return smoother(x, n, lambda v, p: (2.0 * v) / (n + 1) + ((n - 1) * p) / (n + 1))


def weighted(x, n, m):  # A10
    return smoother(x, n, lambda v, p: (m * v) / n + ((n - m) * p) / n)


def average(x, n, first=None):  # MYMAVAR; MYMACLOSE on close
    r = x.values.copy()
    start = x.first + n - 1
    for i in range(start, len(r)):
        total = F32(0)
        for j in range(n):
            total = F32(total + x.values[i - j])
        r[i] = F32(float(total) / n)
    return Series(r, start)


def shifted(x, n):  # A11
    r = x.values.copy()
    r[x.first + n:] = x.values[x.first:len(r) - n]
    return Series(r, x.first + n)


def extreme_of(x, n, replaces):  # A12 and A13, windows from the series' first valid index
    a, v = x.first, x.values
    r = v.copy()
    for i in range(a, len(v)):
        m = v[i]
        for k in (range(a, i) if i - a < n else range(i - 1, i - n, -1)):
            if replaces(v[k], m):
                m = v[k]
        r[i] = m
    return Series(r, a)


def highest(x, n):
    return extreme_of(x, n, lambda c, m: c > m)


def lowest(x, n):
    return extreme_of(x, n, lambda c, m: c < m or np.isnan(c) or np.isnan(m))


def maximum(v, w):
    return extreme(v, np.broadcast_to(w, v.shape).astype(F32), np.maximum, np.bitwise_and)


def macd(bars):
    line = elementwise(np.subtract, exponential(close(bars), 12), exponential(close(bars), 26))
    signal = exponential(line, 9)
    return {"macd": line, "signal": signal, "histogram": elementwise(np.subtract, line, signal)}


def stochastic(bars, n=9, smooth=lambda x: weighted(x, 3, 1), smooth_d=None):
    least = lowest(low(bars), n)
    raw = elementwise(lambda c, lo, hi: (c - lo) / (hi - lo) * F32(100), close(bars), least, highest(high(bars), n))
    k = smooth(raw)
    d = (smooth_d or smooth)(k)
    return {"k": k, "d": d, "j": elementwise(lambda k_, d_: F32(3) * k_ - F32(2) * d_, k, d)}


def rsi(bars):
    change = elementwise(np.subtract, close(bars), shifted(close(bars), 1))
    rises = weighted(elementwise(lambda c: maximum(c, F32(0)), change), 14, 1)
    falls = weighted(elementwise(lambda c: maximum(-c, F32(0)), change), 14, 1)
    return {"rsi": elementwise(lambda r, f: r / (r + f) * F32(100), rises, falls)}


def atr(bars):
    previous = shifted(close(bars), 1)
    tr = elementwise(lambda h, lo, p: maximum(h - lo, maximum(np.abs(h - p), np.abs(lo - p))), high(bars), low(bars),
                     previous)
    return {"tr": tr, "atr": weighted(tr, 14, 1)}


def bollinger(bars):
    middle = average(close(bars), 20)
    deviations = [elementwise(np.subtract, close(bars), middle)]
    deviations += [elementwise(np.subtract, shifted(close(bars), k), middle) for k in range(1, 20)]
    squares = [elementwise(lambda d: d * d, d) for d in deviations]
    groups = []
    for g in range(4):
        total = squares[5 * g]
        for s in squares[5 * g + 1:5 * g + 5]:
            total = elementwise(np.add, total, s)
        groups.append(total)
    total = elementwise(np.add, elementwise(np.add, elementwise(np.add, groups[0], groups[1]), groups[2]), groups[3])
    deviation = elementwise(lambda t: np.sqrt(t / F32(20)), total)
    return {"middle": middle, "upper": elementwise(lambda m, d: m + F32(2) * d, middle, deviation),
            "lower": elementwise(lambda m, d: m - F32(2) * d, middle, deviation)}


REFERENCES = {"macd": macd, "stochastic": stochastic, "rsi": rsi, "atr": atr, "bollinger": bollinger}


def talib_bars():
    frame = pd.read_csv(PEERS / "talib-regtest-daily.csv").drop(columns=["bar"])
    return barlines.bar_records(frame)


@pytest.fixture(scope="module")
def sample_records():
    return barlines.bar_records(pd.read_csv(SAMPLE))


@pytest.mark.parametrize("recipe", sorted(REFERENCES))
def test_recipe_bit_for_bit(recipe, sample_records):
    path = RECIPES / f"{recipe}.formulas"
    comment = path.read_text().splitlines()[0]
    assert comment.startswith("# ") and "(" in comment  # what it computes, and after whom
    for bars in (sample_records, talib_bars()):
        frame = barlines.formula(path, bars)
        expected = REFERENCES[recipe](bars)
        assert list(frame.columns) == list(expected)
        for name, line in expected.items():
            assert_line(frame, name, line)


def talib_macd(bars):
    """TA-Lib's own MACD in double precision: each average seeded with the mean of its first N values,
    the 12-bar one started at the 26-bar one's first bar."""
    c = bars["close"].astype(float)

    def ema(x, n, start):
        r = np.full(len(x), np.nan)
        r[start + n - 1] = x[start:start + n].mean()
        for i in range(start + n, len(x)):
            r[i] = x[i] * 2 / (n + 1) + r[i - 1] * (1 - 2 / (n + 1))
        return r

    line = ema(c, 12, 14) - ema(c, 26, 0)
    return line, ema(line, 9, 25)


STOCHASTIC_VARIANTS = {"5 3 3 simple": 3, "5 3 4 simple": 4}


def test_recipes_agree_with_talib_published_values():
    """Within TA-Lib's tolerance after the warm-up, in which the recursive lines start differently (TA-Lib
    from the average of the first N values, the host from the series' previous value). TA-Lib publishes
    stochastics of 5, 3 and 3 (or 4) bars with simple averages: the recipe's raw stochastic is checked with
    those. Its one classic MACD value lies inside the warm-up: the test's double recomputation of TA-Lib's
    definition reproduces it, and the recipe agrees with that recomputation after the warm-up."""
    bars = talib_bars()
    computed = {}
    with open(PEERS / "talib-regtest-recipes.csv", newline="") as rows:
        for row in csv.DictReader(rows):
            variant, bar, expected = row["variant"], int(row["bar_index"]), float(row["expected"])
            tolerance = float(row["abs_tolerance"])
            if variant == "warm-up":
                line, signal = talib_macd(bars)
                assert abs({"macd": line, "signal": signal}[row["line"]][bar] - expected) < tolerance
                continue
            if variant not in computed:
                if variant == "as written":
                    computed[variant] = {r: barlines.formula(RECIPES / r, bars) for r in
                                         {"atr.formulas", "rsi.formulas", "bollinger.formulas", "macd.formulas"}}
                else:
                    text = (RECIPES / "stochastic.formulas").read_text().replace("9)", "5)")
                    text = text.replace("A10(_raw, 3, 1)", "MYMAVAR(_raw, 3)")
                    text = text.replace("A10(k, 3, 1)", f"MYMAVAR(k, {STOCHASTIC_VARIANTS[variant]})")
                    computed[variant] = {"stochastic.formulas": barlines.formula(text, bars)}
            value = computed[variant][row["recipe"]][row["line"]].iloc[bar]
            assert abs(value - expected) < tolerance, row
    line, signal = talib_macd(bars)
    recipe = computed["as written"]["macd.formulas"]
    assert abs(recipe["macd"].iloc[-1] - line[-1]) < 1e-4
    assert abs(recipe["signal"].iloc[-1] - signal[-1]) < 1e-4


def test_command_gives_the_engines_bits(tmp_path):
    """One parser and evaluator: the command's CSV of a recipe and formula equals barlines.formula's."""
    command = os.environ.get("BARLINES_COMMAND")
    if not command:
        pytest.fail("BARLINES_COMMAND is not set: run the tests through CTest (tools/test)")
    out = tmp_path / "out.csv"
    subprocess.run([command, "--bars", SAMPLE, "--formulas", str(RECIPES / "stochastic.formulas"), "-o", str(out),
                    "--", "kd = k > d and A1 > A4"], check=True)
    written = pd.read_csv(out, dtype={"date": str})
    frame = barlines.formula((RECIPES / "stochastic.formulas").read_text() + "kd = k > d and A1 > A4\n",
                             pd.read_csv(SAMPLE))
    assert list(written.columns[1:]) == list(frame.columns)
    for name in frame.columns:
        assert same_bits(written[name].to_numpy(F32), frame[name].to_numpy())


def test_pandas_index_and_order_are_kept():
    bars = pd.read_csv(SAMPLE).iloc[:50]
    shuffled = bars.iloc[::-1].set_index(pd.Index(range(100, 150)))
    with pytest.warns(barlines.OrderWarning):
        frame = barlines.formula("ma = MYMACLOSE(3) * 2", shuffled)
    assert list(frame.index) == list(shuffled.index)
    expected = barlines.formula("ma = MYMACLOSE(3) * 2", bars)["ma"].to_numpy()
    assert same_bits(frame["ma"].to_numpy()[::-1], expected)


@pytest.mark.parametrize("text, message", [
    ("a = A1\nb = a + c", 'formulas:2:9: "b = a + c": unknown name c'),
    ("x = y\ny = x", 'formulas:1:5: "x = y": y is defined later, at formulas:2:1: "y = x", and uses x: a cycle'),
    ("A9(A1, 12", '"A9(A1, 12", column 10: missing ")"'),
    ("MAX(A1)", '"MAX(A1)", column 1: max takes 2 arguments, not 1'),
    ("MYMACLOSE_CALC_PREV(5)", '"MYMACLOSE_CALC_PREV(5)", column 1: MYMACLOSE_CALC_PREV is a companion: it gives a '
                               "count, not a line"),
    ("# nothing\n\n", "formulas: no formula in the file (each line NAME = FORMULA; # begins a comment)"),
])
def test_errors_name_the_place(text, message, sample_records):
    with pytest.raises(ValueError) as raised:
        barlines.formula(text, sample_records)
    assert str(raised.value) == message


def test_a_formula_file_by_path(tmp_path, sample_records):
    path = tmp_path / "mine.formulas"
    path.write_text("# mine\n_fast = A9(A1, 3)\nspread = _fast - A9(A1, 8)  # a comment\n\nbad = spread +\n")
    with pytest.raises(ValueError, match=r"mine\.formulas:5:15: \"bad = spread \+\": expected a formula"):
        barlines.formula(path, sample_records)
    path.write_text("_fast = A9(A1, 3)\nspread = _fast - A9(A1, 8)  # a comment\n")
    for given in (path, str(path), ["_fast = A9(A1, 3)", "spread = _fast - A9(A1, 8)"]):
        assert list(barlines.formula(given, sample_records).columns) == ["spread"]


def test_threads_get_the_bits_of_one(sample_records):
    """The engine's door from many threads at once: each result equals the one computed alone, its
    subnormals kept."""
    from concurrent.futures import ThreadPoolExecutor

    text = (RECIPES / "bollinger.formulas").read_text() + "tiny = (upper - lower) * 1e-41\n"
    alone = barlines.formula(text, sample_records)
    with ThreadPoolExecutor(8) as pool:
        results = list(pool.map(lambda _: barlines.formula(text, sample_records), range(32)))
    for frame in results:
        for name in alone.columns:
            assert same_bits(frame[name].to_numpy(), alone[name].to_numpy()), name
    # The subnormals are there: the kernels ran without flush-to-zero.
    assert (np.abs(alone["tiny"].to_numpy()[19:]) < F32(1.1754942e-38)).all()
    assert (alone["tiny"].to_numpy()[19:] != 0).all()


@pytest.mark.skipif(platform.machine() != "x86_64" or sys.platform != "linux", reason="x86-64 glibc's fenv_t layout")
def test_callers_flush_to_zero_changes_nothing(sample_records):
    """The element-wise operations round as the definitions say whatever the caller's floating-point
    environment: with flush-to-zero and denormals-are-zero set in the calling thread (as a library built
    with -ffast-math sets them), the subnormal results are the same bits. The bits are compared without
    any float operation, which the caller's environment would flush."""
    libm = ctypes.CDLL("libm.so.6")
    saved = (ctypes.c_uint8 * 32)()  # glibc's fenv_t on x86-64: MXCSR in its last 4 bytes
    libm.fegetenv(saved)
    flushing = (ctypes.c_uint8 * 32)(*saved)
    mxcsr = int.from_bytes(bytes(saved[28:32]), "little") | 0x8040  # flush-to-zero, denormals-are-zero
    flushing[28:32] = list(mxcsr.to_bytes(4, "little"))
    text = "tiny = A1 * 1e-41\nhalf = tiny / 2\nsmaller = min(tiny, half * 3)"
    alone = barlines.formula(text, sample_records).to_numpy().view(np.uint32).copy()
    libm.fesetenv(flushing)
    try:
        flushed = barlines.formula(text, sample_records).to_numpy().view(np.uint32).copy()
    finally:
        libm.fesetenv(saved)
    assert np.array_equal(flushed, alone)
    assert (alone[19:] & 0x7F800000 == 0).all() and (alone[19:] != 0).all()  # subnormal, and not zero
