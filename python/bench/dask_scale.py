"""barlines.dask at scale: a market of instruments on 1, 2, 4 and 8 worker processes of a LocalCluster,
against the `barlines` command's many-files mode on the same bars written as files.

    PYTHONPATH=build/python /usr/bin/python3 python/bench/dask_scale.py [--instruments 400] [--bars 20000]
        [--workers 1,2,4,8] [--symbols category|object] [--command build/barlines] [--files DIR]

Inputs are persisted on the workers before the clock starts, and results persisted there (not gathered).
Each figure is the faster of two runs. Besides the whole computation it measures the shuffle on the
instrument alone and the lines alone (every instrument computed in this process, no Dask), which say
what limits the scaling; and the computation without the shuffle (whole=True) on the same bars in as many
partitions, each of whole instruments, as one file per instrument read by dask's read_csv gives them. The instrument column is categorical, as dask's read_csv gives a file's path
(include_path_column), or Python strings (--symbols object), which cost far more to hash and to move.
Prints Markdown tables.
"""
import argparse
import os
import pathlib
import subprocess
import tempfile
import time

import numpy as np
import pandas as pd

import barlines
import barlines.dask

LINES = {  # the command's expressions, and the same lines through the package
    "MYMACLOSE(20)": lambda b: barlines.MYMACLOSE(b, 20),
    "A9(A1, 12)": lambda b: barlines.A9(barlines.A1(b), 12),
    "A12(A2, 20)": lambda b: barlines.A12(barlines.A2(b), 20),
    "TT(A1, 20)": lambda b: barlines.TT(b, barlines.A1(b), 20),
}


def market_of(instruments, bars, symbols="category"):
    generator = np.random.default_rng(11)
    close = 100 + np.cumsum(generator.standard_normal((instruments, bars)), axis=1).ravel()
    dates = pd.date_range("1950-01-02", periods=bars, freq="D")
    names = np.repeat([f"I{k:03d}" for k in range(instruments)], bars)
    return pd.DataFrame({
        "symbol": names if symbols == "object" else pd.Categorical(names),
        "date": np.tile(dates.to_numpy(), instruments),
        "open": close + 0.25, "high": close + 1, "low": close - 1, "close": close,
        "volume": generator.integers(100, 10**6, instruments * bars).astype(np.float64)})


def faster_of_two(run):
    times = []
    for _ in range(2):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def on_cluster(market, workers, partitions):
    import dask.dataframe as dd
    import distributed

    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=40) as cluster, \
            distributed.Client(cluster) as client:
        frame = client.persist(dd.from_pandas(market, npartitions=partitions, sort=False))
        codes = market["symbol"].astype("category").cat.codes.to_numpy()
        bounds = np.searchsorted(codes, np.linspace(0, codes.max() + 1, partitions + 1))
        whole_frame = client.persist(dd.concat([dd.from_pandas(market.iloc[a:b], npartitions=1, sort=False)
                                                for a, b in zip(bounds[:-1], bounds[1:])]))
        distributed.wait([frame, whole_frame])

        runs = iter(range(10**6))

        def persisted(make, source=frame):
            """Persists what `make` builds on a copy of the frame under names of its own, so that nothing
            computed before is reused, then releases it."""
            fresh = source.map_partitions(lambda part, run: part, next(runs), meta=source._meta)
            result = client.persist(make(fresh))
            distributed.wait(result)
            client.cancel(result)

        whole = faster_of_two(lambda: persisted(lambda f: barlines.dask.compute(f, LINES, by="symbol")))
        shuffle = faster_of_two(lambda: persisted(lambda f: f.shuffle(on="symbol")))
        unshuffled = faster_of_two(lambda: persisted(
            lambda f: barlines.dask.compute(f, LINES, by="symbol", whole=True), whole_frame))
    return whole, shuffle, unshuffled


def lines_alone(market):
    def run():
        for _, bars in market.groupby("symbol", sort=False, observed=True):
            for function in LINES.values():
                function(bars)
    return faster_of_two(run)


def command(market, executable, directory, workers):
    """The command's many-files mode on the bars as one CSV file per instrument."""
    bars_dir, out_dir = pathlib.Path(directory, "bars"), pathlib.Path(directory, "lines")
    if not bars_dir.exists():
        bars_dir.mkdir(parents=True)
        for symbol, bars in market.groupby("symbol", sort=False, observed=True):
            bars.drop(columns="symbol").to_csv(bars_dir / f"{symbol}.csv", index=False, date_format="%Y-%m-%d")
    figures = {}
    for count in workers:
        arguments = [executable, *LINES, "--bars", str(bars_dir), "-o", str(out_dir), "-j", str(count)]
        figures[count] = faster_of_two(lambda: subprocess.run(arguments, check=True, stderr=subprocess.DEVNULL))
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--instruments", type=int, default=400)
    parser.add_argument("--bars", type=int, default=20_000)
    parser.add_argument("--workers", default="1,2,4,8")
    parser.add_argument("--partitions", type=int, default=32)
    parser.add_argument("--symbols", choices=("category", "object"), default="category")
    parser.add_argument("--command", default="build/barlines")
    parser.add_argument("--files", help="directory for the command's files (default: a temporary one)")
    options = parser.parse_args()
    workers = [int(count) for count in options.workers.split(",") if int(count) <= (os.cpu_count() or 1)]
    market = market_of(options.instruments, options.bars, options.symbols)
    rows = len(market)
    alone = lines_alone(market)
    cluster = {count: on_cluster(market, count, options.partitions) for count in workers}
    with tempfile.TemporaryDirectory() as temporary:
        files = command(market, options.command, options.files or temporary, workers)

    one, _, one_unshuffled = cluster[workers[0]]
    print(f"{options.instruments} instruments x {options.bars} bars ({rows} bars), four lines, "
          f"{options.partitions} partitions, instruments as {options.symbols}; ns per bar")
    print()
    print("| workers | barlines.dask | speed-up | of which the shuffle alone | whole partitions, no shuffle "
          "| speed-up | command, many files (-j) |")
    print("|---|---|---|---|---|---|---|")
    for count in workers:
        whole, shuffle, unshuffled = cluster[count]
        print(f"| {count} | {whole / rows * 1e9:.1f} | {one / whole:.2f} | {shuffle / rows * 1e9:.1f} "
              f"({shuffle / whole:.0%}) | {unshuffled / rows * 1e9:.1f} | {one_unshuffled / unshuffled:.2f} "
              f"| {files[count] / rows * 1e9:.1f} |")
    print()
    print(f"The four lines of every instrument in one process, no Dask: {alone / rows * 1e9:.1f} ns per bar.")


if __name__ == "__main__":
    main()
