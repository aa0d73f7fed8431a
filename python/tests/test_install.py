"""The package installs offline with pip's plain commands (its build backend needs nothing from an index):
`pip install ./python` into a virtual environment that sees Debian's numpy and pandas, `--no-deps` into
one that does not, `pip install -e`, and `pip wheel`; without CMake on PATH the failure names it. Run on
its own by CTest (it builds the library through CMake, in BARLINES_CMAKE_BUILD_DIR)."""
import email.parser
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
assert pathlib.Path(sys.argv[2]) in package.parents, package
assert pathlib.Path(barlines._library.current().path).parent == package
assert barlines._engine.function_list().startswith("MYMACLOSE")
assert barlines.__version__ == sys.argv[3]
bars = pandas.read_csv(sys.argv[1])
line = barlines.A9(barlines.MYMACLOSE(bars, 20), 12)
sys.stdout.buffer.write(line.to_numpy().tobytes())
"""
SAMPLE = os.environ.get("BARLINES_SAMPLE_BARS", str(REPOSITORY / "data" / "daily-2004-2008.csv"))


def _environment(**changes):
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("PYTHONPATH", "BARLINES_LIBRARY")}
    # No index at all: a build that reached for one would fail here as it would offline.
    environment.update(PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INPUT="1", PIP_NO_INDEX="1")
    environment.update(changes)
    return environment


def _venv(path, system_site_packages=True):
    """A fresh virtual environment, or a failure in CI (a skip elsewhere) that says what is missing."""
    flags = ["--system-site-packages"] if system_site_packages else []
    made = subprocess.run([sys.executable, "-m", "venv", *flags, str(path)], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if made.returncode != 0:
        reason = "no virtual environment with pip (Debian package python3-venv): " + made.stdout.strip()[-200:]
        if os.environ.get("CI"):
            pytest.fail(reason)
        pytest.skip(reason)
    return path / "bin" / "python"


def _run(*command, **environment):
    run = subprocess.run(command, cwd=REPOSITORY, env=_environment(**environment), stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT)
    assert run.returncode == 0, run.stdout.decode(errors="replace")[-3000:]
    return run.stdout


def _check_installed(python, prefix, tmp_path, sample_bars):
    installed = subprocess.run([str(python), "-c", CHECK, SAMPLE, str(prefix), barlines.__version__],
                               cwd=tmp_path, env=_environment(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert installed.returncode == 0, installed.stderr.decode(errors="replace")
    here = barlines.A9(barlines.MYMACLOSE(sample_bars, 20), 12).to_numpy()
    np.testing.assert_array_equal(np.frombuffer(installed.stdout, np.uint32), here.view(np.uint32))


def test_pip_install_and_wheel_with_no_flags(tmp_path, sample_bars):
    python = _venv(tmp_path / "venv")
    _run(str(python), "-m", "pip", "install", "./python")
    _check_installed(python, tmp_path / "venv", tmp_path, sample_bars)

    _run(str(python), "-m", "pip", "wheel", "--no-deps", "-w", str(tmp_path), "./python")
    (wheel,) = tmp_path.glob("barlines-*.whl")
    assert wheel.name.startswith(f"barlines-{barlines.__version__}-py3-none-linux"), wheel.name
    with zipfile.ZipFile(wheel) as archive:
        names = archive.namelist()
        metadata = email.parser.Parser().parsestr(
            archive.read(f"barlines-{barlines.__version__}.dist-info/METADATA").decode())
    for name in ("_export_table.py", "libbarlines.so", "libbarlines_engine.so", "__init__.pyi", "py.typed",
                 "_lines.py"):
        assert f"barlines/{name}" in names
    assert metadata["Name"] == "barlines" and metadata["Version"] == barlines.__version__
    assert metadata.get_all("Requires-Dist")[0] == "numpy"
    assert metadata.get_payload().startswith("# Python")  # docs/python.md, the package's README


def test_pip_install_without_system_packages_and_editable(tmp_path, sample_bars):
    bare = _venv(tmp_path / "bare", system_site_packages=False)
    _run(str(bare), "-m", "pip", "install", "--no-deps", "./python")
    shown = _run(str(bare), "-m", "pip", "show", "-f", "barlines").decode()
    assert "barlines/libbarlines_engine.so" in shown and f"Version: {barlines.__version__}" in shown

    python = _venv(tmp_path / "editable")
    _run(str(python), "-m", "pip", "install", "-e", "./python")
    _check_installed(python, REPOSITORY / "python", tmp_path, sample_bars)


def test_missing_cmake_is_named(tmp_path):
    python = _venv(tmp_path / "venv")
    run = subprocess.run([str(python), "-m", "pip", "install", "./python"], cwd=REPOSITORY,
                         env=_environment(PATH=str(python.parent)), stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    assert run.returncode != 0
    assert "barlines: building the package needs cmake and a C++20 compiler" in run.stdout, run.stdout[-2000:]
