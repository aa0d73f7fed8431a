"""barlines.Stream against barlines.formula on all the bars so far, bit for bit, after every append and
every revision of the last bar; a DataFrame fed row by row; its errors."""
import numpy as np
import pandas as pd
import pytest

import barlines

F32 = np.float32
LINES = ["A1", "MYMACLOSE(20)", "A9(A1, 12)", "A12(A2, 20)", "A13(A3, 0)", "TT(A1, 20)", "MYMAVAR(A6, 20)",
         "late = A8(MYMACLOSE(30), 3)", "dif = A9(A1, 12) - A9(A1, 26)", "dea = A9(dif, 9)", "A10(dea, 1, 3)",
         "A22 + A7(A4, 1)"]


def same_bits(actual, expected):
    actual, expected = np.asarray(actual, F32), np.asarray(expected, F32)
    nan = np.isnan(expected)
    return bool(np.array_equal(np.isnan(actual), nan) and
                np.array_equal(actual[~nan].view(np.uint32), expected[~nan].view(np.uint32)))


def random_bars(count, seed):
    """A walk with NaN, infinities, signed zeros and ties now and then, dated a day apart."""
    rng = np.random.default_rng(seed)
    walk = F32(100) + np.cumsum(rng.normal(0, 1, (count, 6)), axis=0).astype(F32)
    special = F32([np.nan, np.inf, -np.inf, 0.0, -0.0])
    walk[rng.random(walk.shape) < 0.02] = rng.choice(special)
    frame = pd.DataFrame(walk, columns=["open", "high", "low", "close", "volume", "amount"])
    frame.insert(0, "date", pd.date_range("2020-01-01", periods=count, freq="D"))
    return frame


def test_every_step_equals_the_whole_computation():
    bars = random_bars(160, 7)
    revised = random_bars(160, 8)
    rng = np.random.default_rng(3)
    stream = barlines.Stream(LINES, bars.iloc[:5])
    so_far = bars.iloc[:5].copy()
    for k in range(5, len(bars)):
        row = bars.iloc[k]
        steps = [("append", row)] + [("update", revised.iloc[k].copy()) for _ in range(rng.integers(0, 2))]
        for kind, bar in steps:
            if kind == "update":
                bar["date"] = row["date"]
                so_far.iloc[-1] = bar
                last = stream.update(bar)
            else:
                so_far = pd.concat([so_far, bar.to_frame().T.astype(bars.dtypes)], ignore_index=True)
                last = stream.append(bar)
            whole = barlines.formula("\n".join(LINES), so_far)
            frame = stream.frame()
            for name in whole.columns:
                assert frame.attrs["starts"][name] == whole.attrs["starts"][name], name
                assert same_bits(frame[name].to_numpy(), whole[name].to_numpy()), (name, len(so_far))
                assert same_bits([last[name]], [whole[name].to_numpy()[-1]]), (name, len(so_far))
    assert len(stream) == len(bars)


def test_a_frame_fed_row_by_row_or_at_once():
    bars = random_bars(300, 11)
    whole = barlines.formula("\n".join(LINES), bars)
    at_once = barlines.Stream(LINES).extend(bars)
    assert list(at_once.index) == list(bars.index)
    row_by_row = barlines.Stream(LINES, bars.iloc[:40])
    rows = pd.DataFrame([row_by_row.append(row) for _, row in bars.iloc[40:].iterrows()])
    for name in whole.columns:
        assert same_bits(at_once[name].to_numpy(), whole[name].to_numpy()), name
        assert same_bits(rows[name].to_numpy(), whole[name].to_numpy()[40:]), name
    records = barlines.bar_records(bars)
    from_records = barlines.Stream(LINES)
    for record in records:
        from_records.append(record)
    assert same_bits(from_records.frame().to_numpy(), whole.to_numpy())


def test_the_reported_change_reaches_back_where_a_first_valid_element_arrives():
    stream = barlines.Stream("A8(MYMACLOSE(5), 2)", random_bars(3, 1))
    assert stream.changed_from == 0
    bar = random_bars(5, 1).iloc[3]
    stream.append(bar)
    assert stream.changed_from == 3
    stream.append(random_bars(5, 1).iloc[4])  # MYMACLOSE(5) valid from bar 4: A8 changes from bar 1
    assert stream.changed_from == 1


@pytest.mark.parametrize("lines, message", [
    ("A9(A1, 0)", "refused the call"),
    ("MYMACLOSE_CALC_PREV(5)", "gives a count, not a line"),
    ("A9(A1 12)", "A9"),
])
def test_errors(lines, message):
    with pytest.raises(ValueError, match=message):
        barlines.Stream(lines)


def test_update_needs_a_bar():
    with pytest.raises(ValueError, match="no bar to revise"):
        barlines.Stream("A1").update(random_bars(1, 1).iloc[0])


@pytest.mark.parametrize("bar", [
    {"date": pd.Timestamp("2024-03-05 10:30"), "open": 1.0, "high": 2.5, "low": 0.1, "close": 1.1, "volume": 7},
    {"Date": pd.Timestamp("2024-03-05", tz="America/New_York"), "Open": 1, "High": np.float64(1e40), "Low": -0.0,
     "Close": np.nan, "Vol": 3.0, "Turnover": 1e-46},
    {"open": 1.0, "high": 2.0, "low": 0.5, "close": 1.5},
    {"date": "2024-03-05", "open": 1.0, "high": 2.0, "low": 0.5, "close": 1.5},
    {"date": 20240305, "open": 1.0, "high": 2.0, "low": 0.5, "close": 1.5, "amount": 5.0},
])
def test_a_bar_given_as_a_mapping_reads_as_its_one_row_frame(bar):
    from barlines._stream import _records

    frame = pd.DataFrame({k: [v] for k, v in bar.items()})
    assert _records(bar).tobytes() == barlines.bar_records(frame).tobytes()
