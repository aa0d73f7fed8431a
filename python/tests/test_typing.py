"""The package is typed (py.typed and stubs generated from the export table): mypy knows every function's
signature and what it returns, and the stubs name everything the package exports."""
import ast
import os
import pathlib
import subprocess
import sys

import pytest

import barlines

PACKAGE = pathlib.Path(barlines.__file__).parent

GOOD = """
import numpy as np
import pandas as pd
import barlines

frame = pd.DataFrame({"open": [1.0], "high": [1.0], "low": [1.0], "close": [1.0]})
x = np.zeros(3, np.float32)
line: barlines.Line = barlines.ema(x, 12)
again: barlines.Line = barlines.A9(line, 12, start=2)
smoothed: barlines.Line = barlines.smoothed([1.0, 2.0], 14, 1)
series: "pd.Series[float]" = barlines.sma_close(frame, 20)
weighted: "pd.Series[float]" = barlines.weighted(frame, frame["close"], 20)
count: int = barlines.sma_lookback(x, 5) + barlines.MYMACLOSE_CALC_PREV(None, 5)
first: int | None = line.start
version: str = barlines.__version__
"""

# Each line a mistake that mypy must report, on that line.
BAD = """
import numpy as np
import barlines

x = np.zeros(3, np.float32)
barlines.ema(x)
barlines.ema(x, "12")
barlines.sma_close(x, 20, start=3)
barlines.smoothed(x, 14)
text: str = barlines.highest(x, 5)
barlines.no_such_line(x, 5)
"""


def _mypy(tmp_path, code):
    environment = dict(os.environ, MYPYPATH=str(PACKAGE.parent))
    source = tmp_path / "user.py"
    source.write_text(code)
    return subprocess.run([sys.executable, "-m", "mypy", "--ignore-missing-imports", "--no-incremental",
                           "--python-version", "3.11", "--cache-dir", str(tmp_path / "cache"), str(source)],
                          env=environment, cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)


@pytest.fixture(scope="module", autouse=True)
def mypy_present():
    if subprocess.run([sys.executable, "-m", "mypy", "--version"], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        reason = "no mypy (Debian package python3-mypy)"
        if os.environ.get("CI"):
            pytest.fail(reason)
        pytest.skip(reason)


def test_mypy_accepts_typed_calls(tmp_path):
    run = _mypy(tmp_path, GOOD)
    assert run.returncode == 0, run.stdout


def test_mypy_reports_every_wrong_call(tmp_path):
    run = _mypy(tmp_path, BAD)
    reported = {int(line.split(":")[1]) for line in run.stdout.splitlines() if ": error:" in line}
    assert reported == set(range(6, 12)), run.stdout


def test_stubs_name_everything_the_package_exports():
    tree = ast.parse((PACKAGE / "__init__.pyi").read_text())
    named = {node.name for node in tree.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    named |= {target.id for node in tree.body if isinstance(node, ast.Assign) for target in node.targets}
    named |= {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}
    assert set(barlines.__all__) <= named
    assert (PACKAGE / "py.typed").is_file()
