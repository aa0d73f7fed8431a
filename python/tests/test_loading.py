"""Where the package finds the library, and what it says when it does not; each case in a fresh process,
since the loaded library is the package's one piece of state."""
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import barlines

PACKAGE = pathlib.Path(barlines.__file__).parent
LIBRARY = PACKAGE / barlines._library._export_table.LIBRARY_FILE


def _run(code, tmp_path, library=None, path=PACKAGE.parent):
    environment = {key: value for key, value in os.environ.items() if key != "BARLINES_LIBRARY"}
    environment["PYTHONPATH"] = str(path)
    if library is not None:
        environment["BARLINES_LIBRARY"] = str(library)
    return subprocess.run([sys.executable, "-c", "import barlines, numpy\n" + code], env=environment,
                          cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


CALL = "print(barlines.MYMACLOSE(numpy.zeros(0, barlines.BAR_DTYPE), 5).start)"


def test_library_next_to_the_package(tmp_path):
    run = _run(CALL + "\nprint(barlines._library.current().path)", tmp_path)
    assert run.stdout.split() == ["4", str(LIBRARY)]


def test_library_from_the_environment_and_by_path(tmp_path):
    copy = tmp_path / "copy.so"
    shutil.copy(LIBRARY, copy)
    run = _run(CALL + "\nprint(barlines._library.current().path)", tmp_path, library=copy)
    assert run.stdout.split() == ["4", str(copy)]
    run = _run(f"barlines.load({str(copy)!r})\n" + CALL + "\nprint(barlines._library.current().path)",
               tmp_path, library=tmp_path / "absent.so")
    assert run.stdout.split() == ["4", str(copy)]
    # The engine calls the library the package loaded, before its own first use and after.
    run = _run(f"print(barlines._engine.library_path())\nbarlines.load({str(copy)!r})\n"
               "print(barlines._engine.library_path())", tmp_path)
    assert run.stdout.split() == [str(LIBRARY), str(copy)]


@pytest.mark.parametrize("where", ["environment", "path", "package", "not a library"])
def test_missing_library_names_where_it_looked(tmp_path, where):
    absent = tmp_path / "absent.so"
    path = PACKAGE.parent
    library = None
    code = CALL
    if where == "environment":
        library = absent
    elif where == "path":
        code = f"barlines.load({str(absent)!r})"
    elif where == "package":
        path = tmp_path / "site"
        shutil.copytree(PACKAGE, path / "barlines", ignore=shutil.ignore_patterns("*.so", "__pycache__"))
        absent = path / "barlines" / LIBRARY.name
    else:
        absent.write_text("not a shared library")
        code = f"barlines.load({str(absent)!r})"
    run = _run(code, tmp_path, library=library, path=path)
    assert run.returncode != 0
    last = run.stderr.strip().splitlines()[-1]
    assert last.startswith("OSError: barlines:") and str(absent) in last
    if where in ("environment", "package"):
        assert "BARLINES_LIBRARY" in last
