"""barlines.dask on a real cluster of worker processes: every instrument's lines equal, to the bit, the same
functions called on that instrument's pandas frame; a bad instrument is named in the error. Run on its own
by CTest; without Dask it fails in CI (CI set) and is skipped elsewhere, saying why."""
import os
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import barlines

try:
    import dask.dataframe as dd
    import distributed
except ImportError as error:
    reason = f"Dask is not installed (Debian packages python3-dask and python3-distributed): {error}"
    if os.environ.get("CI"):
        raise RuntimeError(reason) from error
    pytest.skip(reason, allow_module_level=True)

import barlines.dask  # noqa: E402

INSTRUMENTS = 50
PARTITIONS = 8
TIMEOUT = 300  # seconds: a cluster that stalls fails the test rather than hanging it
LINES = {
    "ma20": lambda b: barlines.MYMACLOSE(b, 20),
    "ema": lambda b: barlines.A9(barlines.A1(b), 12),
    "high": lambda b: barlines.A12(barlines.A2(b), 30),
    "tt": lambda b: barlines.TT(b, barlines.MYMACLOSE(b, 5), 7),
}


def _market(seed=3):
    """50 instruments of 1,000 to 4,000 daily bars each, in instrument then date order."""
    generator = np.random.default_rng(seed)
    frames = []
    for k in range(INSTRUMENTS):
        count = int(generator.integers(1000, 4000))
        close = 50 + np.cumsum(generator.standard_normal(count))
        frames.append(pd.DataFrame({
            "symbol": f"S{k:02d}", "date": pd.date_range("2000-01-03", periods=count, freq="D"),
            "open": close + generator.random(count), "high": close + 1, "low": close - 1, "close": close,
            "volume": generator.integers(100, 10**6, count)}))
    return pd.concat(frames, ignore_index=True)


def _partitions(market, seed=4):
    """Equal slices of the market, whose boundaries cut through instruments, each shuffled."""
    generator = np.random.default_rng(seed)
    bounds = np.linspace(0, len(market), PARTITIONS + 1).astype(int)
    parts = [market.iloc[a:b].iloc[generator.permutation(b - a)] for a, b in zip(bounds[:-1], bounds[1:])]
    return dd.concat([dd.from_pandas(part, npartitions=1, sort=False) for part in parts])


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=40) as cluster, distributed.Client(cluster) as client:
        yield client


def _expect_single_machine_bits(result, market):
    assert list(result.columns) == ["symbol", "date", *LINES] and len(result) == len(market)
    assert all(result[name].dtype == np.float32 for name in LINES)
    for symbol, bars in market.groupby("symbol", observed=True):
        got = result[result["symbol"] == symbol]
        np.testing.assert_array_equal(got["date"].to_numpy(), bars["date"].to_numpy())
        for name, function in LINES.items():
            expected = np.asarray(function(bars.reset_index(drop=True)), np.float32)
            np.testing.assert_array_equal(got[name].to_numpy().view(np.uint32), expected.view(np.uint32),
                                          err_msg=f"{symbol} {name}")


def _shuffles(frame):
    return any("shuffle" in str(key) for key in dict(frame.__dask_graph__()))


def test_lines_equal_the_single_machine_calls(client):
    market = _market().astype({"symbol": "category"})  # as read_csv's path column gives instruments
    frame = _partitions(market)
    assert frame.npartitions == PARTITIONS
    lazy = barlines.dask.compute(frame, LINES, by="symbol")
    assert _shuffles(lazy)
    _expect_single_machine_bits(client.compute(lazy).result(timeout=TIMEOUT), market)


def _files(market, directory):
    """One CSV file per instrument, its rows in random order; the market as read back from them."""
    for symbol, bars in market.groupby("symbol"):
        bars.drop(columns="symbol").sample(frac=1, random_state=6).to_csv(directory / f"{symbol}.csv", index=False)
    return market.assign(symbol=market["symbol"].map(lambda s: str(directory / f"{s}.csv")))


def test_whole_files_as_partitions_without_a_shuffle(client, tmp_path):
    market = _files(_market(seed=7).iloc[:40000], tmp_path)
    frame = dd.read_csv(str(tmp_path / "*.csv"), include_path_column="symbol", blocksize=None, parse_dates=["date"])
    lazy = barlines.dask.compute(frame, LINES, by="symbol", whole=True)
    assert not _shuffles(lazy)
    result = client.compute(lazy).result(timeout=TIMEOUT)
    _expect_single_machine_bits(result.astype({"symbol": str}), market)


def test_whole_partitions_that_split_an_instrument_fail_naming_it(client, tmp_path):
    market = _files(_market(seed=8).iloc[:40000], tmp_path)
    frame = dd.read_csv(str(tmp_path / "*.csv"), include_path_column="symbol", blocksize=50_000)
    assert frame.npartitions > market["symbol"].nunique()  # files cut into blocks
    with pytest.raises(ValueError, match=r"symbol='.*S\d\d\.csv': in partitions \d+ and \d+, but whole=True"):
        client.compute(barlines.dask.compute(frame, LINES, by="symbol", whole=True)).result(timeout=TIMEOUT)


def test_a_bad_date_names_its_instrument(client):
    market = _market(seed=5).astype({"date": str})
    market.loc[market.index[market["symbol"] == "S17"][100], "date"] = "2001-02-30"
    with pytest.raises(ValueError, match=r"symbol='S17': bars: column 'date': '2001-02-30' is not a date"):
        client.compute(barlines.dask.compute(_partitions(market), LINES, by="symbol")).result(timeout=TIMEOUT)


def test_barlines_imports_without_dask_and_says_what_to_install():
    code = ("import sys; sys.modules['dask'] = None; import barlines\n"
            "try:\n    import barlines.dask\nexcept ImportError as error:\n    print(error)")
    run = subprocess.run([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert run.returncode == 0, run.stderr
    assert "python3-dask" in run.stdout and "python3-distributed" in run.stdout
