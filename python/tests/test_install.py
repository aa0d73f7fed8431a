"""`pip install --no-build-isolation ./python` into a fresh virtual environment gives a working package
with its own library, and `pip wheel` a wheel tagged for this platform. Run on its own by CTest (it builds
the library through CMake, in BARLINES_CMAKE_BUILD_DIR)."""
import os
import subprocess
import sys
import zipfile

import numpy as np
import pytest

import barlines
from conftest import REPOSITORY

CHECK = """
import pathlib, sys, numpy, pandas, barlines
package = pathlib.Path(barlines.__file__).parent
assert pathlib.Path(sys.prefix) in package.parents, package
assert pathlib.Path(barlines._library.current().path).parent == package
assert barlines._engine.function_list().startswith("MYMACLOSE")
bars = pandas.read_csv(sys.argv[1])
line = barlines.A9(barlines.MYMACLOSE(bars, 20), 12)
sys.stdout.buffer.write(line.to_numpy().tobytes())
"""


def _environment():
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("PYTHONPATH", "BARLINES_LIBRARY")}
    environment.update(PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INPUT="1")
    return environment


def _venv(path):
    """A fresh virtual environment that sees Debian's numpy and pandas, or a failure in CI (a skip
    elsewhere) that says what is missing."""
    made = subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(path)],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if made.returncode != 0:
        reason = "no virtual environment with pip (Debian package python3-venv): " + made.stdout.strip()[-200:]
        if os.environ.get("CI"):
            pytest.fail(reason)
        pytest.skip(reason)
    return path / "bin" / "python"


def _run(*command):
    run = subprocess.run(command, cwd=REPOSITORY, env=_environment(), stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT)
    assert run.returncode == 0, run.stdout.decode(errors="replace")[-3000:]
    return run.stdout


def test_pip_install_and_wheel(tmp_path, sample_bars):
    python = _venv(tmp_path / "venv")
    _run(str(python), "-m", "pip", "install", "--no-build-isolation", "./python")
    sample = os.environ.get("BARLINES_SAMPLE_BARS", str(REPOSITORY / "data" / "daily-2004-2008.csv"))
    installed = subprocess.run([str(python), "-c", CHECK, sample], cwd=tmp_path, env=_environment(),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert installed.returncode == 0, installed.stderr.decode(errors="replace")
    here = barlines.A9(barlines.MYMACLOSE(sample_bars, 20), 12).to_numpy()
    np.testing.assert_array_equal(np.frombuffer(installed.stdout, np.uint32), here.view(np.uint32))

    _run(str(python), "-m", "pip", "wheel", "--no-deps", "--no-build-isolation", "-w", str(tmp_path), "./python")
    (wheel,) = tmp_path.glob("barlines-*.whl")
    assert not wheel.name.endswith("-any.whl"), wheel.name
    assert wheel.name.startswith("barlines-0.1.0-py3-none-") and "linux" in wheel.name
    with zipfile.ZipFile(wheel) as archive:
        names = archive.namelist()
    assert "barlines/_export_table.py" in names and "barlines/libbarlines_engine.so" in names
    assert any(name.startswith("barlines/libbarlines") and ".so" in name for name in names), names
