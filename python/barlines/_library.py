"""Finding and loading the shared library, and resolving its exports from the generated table."""
import ctypes
import os
import threading
from collections import namedtuple

from . import _engine, _export_table
from ._record import tagCALCINFO

ENVIRONMENT_VARIABLE = "BARLINES_LIBRARY"

Export = namedtuple("Export", "ordinal name symbol kind arguments family description first_valid bars readable")
EXPORTS = tuple(Export(*row) for row in _export_table.EXPORTS)


class Library:
    """The loaded shared library: `path`, and `functions`, the ctypes function of each export by name,
    taking a pointer to a tagCALCINFO."""

    def __init__(self, path):
        self.path = path
        try:
            handle = ctypes.CDLL(path)
        except OSError as error:
            raise OSError(f"barlines: cannot load the library {path}: {error}") from None
        self.functions = {}
        # The same exports taking the record as packed bytes (RECORD), which ctypes passes without a copy
        # or a conversion: the package's own calls, where each microsecond counts.
        self.packed = {}
        for export in EXPORTS:
            try:
                function, packed = handle[export.symbol], handle[export.symbol]
            except AttributeError:
                raise OSError(f"barlines: {path} has no export {export.name} ({export.symbol})") from None
            function.argtypes = [ctypes.POINTER(tagCALCINFO)]
            packed.argtypes = [ctypes.c_char_p]
            function.restype = packed.restype = ctypes.c_int32
            self.functions[export.name] = function
            self.packed[export.name] = packed
        self._handle = handle


_current = None
_lock = threading.Lock()


def load(path=None):
    """Loads the library that the line functions call from then on, and returns it.

    Without `path`, the library is the one named by the environment variable BARLINES_LIBRARY or, when
    that is unset, the one next to the package. A library that cannot be loaded raises OSError naming
    the path.
    """
    global _current
    if path is None:
        path = os.environ.get(ENVIRONMENT_VARIABLE)
        if path is None:
            path = os.path.join(os.path.dirname(os.path.abspath(__file__)), _export_table.LIBRARY_FILE)
            if not os.path.exists(path):
                raise OSError(f"barlines: no library at {path} (next to the package), and "
                              f"{ENVIRONMENT_VARIABLE} is not set; set it or call barlines.load(path)")
        elif not os.path.exists(path):
            raise OSError(f"barlines: no library at {path} (from {ENVIRONMENT_VARIABLE})")
    library = Library(os.fspath(path))
    with _lock:
        _current = library
        _engine.follow(library.path)
    return library


def current():
    """The loaded library, loaded on first use as `load()` finds it. Reading the reference needs no lock:
    it is one atomic load, and every call is made on the library it read."""
    library = _current
    return library if library is not None else load()
