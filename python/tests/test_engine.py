"""The engine's shared conventions, through its simplest doors: what it exports, its text buffers, and
its failures as Python exceptions with the engine's message, kept per thread."""
import os
import pathlib
import subprocess
import threading

import pytest

import barlines
from barlines import _engine


def test_function_list_is_the_commands():
    listed = subprocess.run([os.environ["BARLINES_COMMAND"], "list"], stdout=subprocess.PIPE, check=True,
                            text=True).stdout
    assert _engine.function_list() == listed
    assert _engine.version() == subprocess.run([os.environ["BARLINES_COMMAND"], "--version"],
                                               stdout=subprocess.PIPE, check=True, text=True).stdout.split()[-1]


def test_exports_only_its_doors():
    symbols = subprocess.run(["nm", "-D", "--defined-only", _engine.path()], stdout=subprocess.PIPE,
                             check=True, text=True).stdout.split("\n")
    names = [line.split()[-1] for line in symbols if line.strip()]
    assert "barlines_engine_version" in names
    assert [name for name in names if not name.startswith("barlines_engine_")] == []


def test_engine_calls_the_packages_library():
    assert pathlib.Path(_engine.library_path()) == pathlib.Path(barlines._library.current().path)


def test_failures_raise_the_engines_message_per_thread(tmp_path):
    messages = {}

    def fail(k):
        absent = str(tmp_path / f"absent-{k}.so")
        for _ in range(200):
            with pytest.raises(OSError) as raised:
                _engine._load_library(os.fsencode(absent))
            messages.setdefault(k, set()).add(str(raised.value))

    threads = [threading.Thread(target=fail, args=(k,)) for k in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for k in range(4):
        (message,) = messages[k]
        assert message.startswith(f"cannot load the library {tmp_path}/absent-{k}.so: ")
    # A failed load leaves the library the engine had.
    assert pathlib.Path(_engine.library_path()) == pathlib.Path(barlines._library.current().path)
