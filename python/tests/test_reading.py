"""One reader for the command and the package: `read_bars` reads a file through the command's own reader,
and a frame's text dates and column names are read by it too."""
import json
import os
import subprocess

import numpy as np
import pandas as pd
import pytest

import barlines

# A file the command reads with notes: a title line above the header, a header in German, decimal
# commas, dates day first, newest first and a source line below the bars.
GERMAN = ("Kurse: Beispiel AG\nDatum;Eröffnung;Hoch;Tief;Schluss;Volumen\n"
          "03.01.2024;1.238,75;1.250;1.236;1.249,5;9.500\n19.12.2023;1.234,50;1.240,00;1.230,25;1.238,75;12.000\n"
          "Quelle: Beispielbörse\n")


def _command(path, *lines):
    command = os.environ["BARLINES_COMMAND"]
    done = subprocess.run([command, "--bars", str(path), "--format", "json", "--", *lines],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    return json.loads(done.stdout), done.stderr.decode()


def test_read_bars_is_the_frame_the_command_computes_on(tmp_path):
    path = tmp_path / "kurse.csv"
    path.write_text(GERMAN, encoding="utf-8")
    frame = barlines.read_bars(path)
    output, messages = _command(path, "A4", "A2", "A3", "A1", "A6", "A5")
    assert list(frame.columns) == ["date", "open", "high", "low", "close", "volume", "amount"]
    assert [str(d)[:10] for d in frame["date"]] == ["2023-12-19", "2024-01-03"] == [d[:10] for d in output["dates"]]
    for column, line in zip(["open", "high", "low", "close", "volume", "amount"], output["lines"]):
        assert frame[column].dtype == np.float32
        values = [None if np.isnan(v) else float(v) for v in frame[column]]
        assert values == [None if v == "NaN" else v for v in line["values"]], column
    assert frame.attrs["notes"] == [m.split(": ", 2)[2] for m in messages.splitlines()]
    # The frame computes as the file does.
    assert list(barlines.A1(frame)) == list(frame["close"])


@pytest.mark.parametrize("text, options, message", [
    ("date;open;high;low;close\n2024-01-02;1.234;1.240;1.230;1.235\n", {},
     ':2: open "1.234" reads as a decimal or as a thousand grouped: --decimal . or --decimal , says which'),
    ("date,open,high,low,close\n2024-01-02,1,2,0.5,1\n", {"map": "close=adj"}, ":1: no adj column for close"),
    ("date,open,high,low,close\n2024-01-02,1,2,0.5,1\n", {"by": "x"}, "read_bars: no option 'by'"),
])
def test_read_bars_refuses_as_the_command_does(tmp_path, text, options, message):
    path = tmp_path / "bars.csv"
    path.write_text(text)
    with pytest.raises((ValueError, TypeError), match=message.replace(".", r"\.").replace("(", r"\(")):
        barlines.read_bars(path, **options)


def test_read_bars_options():
    text = "date;open;high;low;close\n2024-01-02;1.234;1.240;1.230;1.235\n"
    path = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"barlines-options-{os.getpid()}.csv")
    with open(path, "w") as file:
        file.write(text)
    try:
        frame = barlines.read_bars(path, decimal=".", map={"close": "high"})
        assert frame["open"][0] == np.float32(1.234) and frame["close"][0] == np.float32(1.24)
    finally:
        os.remove(path)


# Text dates of a frame in the forms the command reads, each the date it is in the file.
@pytest.mark.parametrize("texts, dates", [
    (["13/01/2024", "14/01/2024"], ["2024-01-13", "2024-01-14"]),
    (["02.01.2024", "03.01.2024"], ["2024-01-02", "2024-01-03"]),
    (["Jan 2, 2024", "Jan 3, 2024"], ["2024-01-02", "2024-01-03"]),
    (["31-Dec-10", "3-Jan-11"], ["2010-12-31", "2011-01-03"]),
    (["2024年1月2日", "2024年1月3日"], ["2024-01-02", "2024-01-03"]),
])
def test_text_dates_read_as_the_command_reads_them(texts, dates):
    frame = pd.DataFrame({"date": texts, "open": 1.0, "high": 2.0, "low": 0.5, "close": [1.5, 1.75]})
    records = barlines.bar_records(frame)
    assert list(records["stamp"]) == [int(d.replace("-", "")) for d in dates]


def test_fractions_of_seconds_order_ticks():
    frame = pd.DataFrame({"date": ["2024-01-02 09:30:00.250", "2024-01-02 09:30:00.500"], "open": 1.0, "high": 2.0,
                          "low": 0.5, "close": [1.5, 1.75]})
    assert list(barlines.A1(frame)) == [np.float32(1.5), np.float32(1.75)]


# Column names the command knows, in English and other languages, found in a frame too.
@pytest.mark.parametrize("names", [
    ["date", "openprice", "high", "low", "last", "quotevolume"],
    ["日期", "开盘", "最高", "最低", "收盘", "成交额"],
    ["Datum", "Eröffnung", "Hoch", "Tief", "Schluss", "Umsatz"],
])
def test_column_names_found_as_the_command_finds_them(names):
    frame = pd.DataFrame([["2024-01-02", 1.0, 2.0, 0.5, 1.5, 10.0]], columns=names)
    records = barlines.bar_records(frame)
    assert (records["stamp"][0], records["priceA"][0], records["close"][0], records["extraB"][0]) == (
        20240102, np.float32(1.0), np.float32(1.5), np.float32(10.0))
