"""The engine, libbarlines_engine.so beside the package: the command's own reader, formulas and live
engine as C functions ("doors"), called through ctypes.

Every door returns a status; on failure the engine's message for the calling thread becomes the
exception: ValueError for bad input, OSError for a file or the library, MemoryError. Buffers the engine
hands out are freed through barlines_engine_free once Python holds what they carried.
"""
import ctypes
import os
import threading

from . import _export_table

INVALID, SYSTEM, MEMORY = 1, 2, 3
_EXCEPTIONS = {INVALID: ValueError, SYSTEM: OSError, MEMORY: MemoryError}

_handle = None
_lock = threading.Lock()


def path():
    """Where the engine is: beside the package."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), _export_table.ENGINE_FILE)


def handle():
    """The loaded engine, loaded on first use with the line library the package calls."""
    global _handle
    if _handle is not None:
        return _handle
    from . import _library  # which itself tells a loaded engine of every later library

    with _lock:
        if _handle is None:
            engine_path = path()
            try:
                engine = ctypes.CDLL(engine_path)
            except OSError as error:
                raise OSError(f"barlines: cannot load the engine {engine_path}: {error}") from None
            engine.barlines_engine_last_error.restype = ctypes.c_char_p
            engine.barlines_engine_last_error.argtypes = []
            engine.barlines_engine_version.restype = ctypes.c_char_p
            engine.barlines_engine_version.argtypes = []
            engine.barlines_engine_free.restype = None
            engine.barlines_engine_free.argtypes = [ctypes.c_void_p]
            _check(engine, engine.barlines_engine_load_library(os.fsencode(_library.current().path)))
            _handle = engine
    return _handle


def _check(engine, status):
    if status:
        message = engine.barlines_engine_last_error().decode("utf-8", "replace")
        raise _EXCEPTIONS.get(status, RuntimeError)(message)


class door:
    """The engine's function `name` taking `argtypes`, bound on first call; a call returns None or raises
    the engine's message as ValueError, OSError or MemoryError."""

    __slots__ = ("name", "argtypes", "_function")

    def __init__(self, name, argtypes):
        self.name, self.argtypes, self._function = name, list(argtypes), None

    def __call__(self, *arguments):
        function = self._function
        if function is None:
            function = getattr(handle(), self.name)
            function.argtypes, function.restype = self.argtypes, ctypes.c_int
            self._function = function
        status = function(*arguments)
        if status:
            _check(_handle, status)


def free(pointer):
    handle().barlines_engine_free(pointer)


def text_out():
    """The (buffer, length) pair a door fills with text."""
    return ctypes.c_void_p(), ctypes.c_size_t()


def take_text(buffer, length):
    """The text a door wrote to `text_out()`'s pair, the buffer freed."""
    try:
        return ctypes.string_at(buffer.value, length.value).decode("utf-8") if buffer.value else ""
    finally:
        free(buffer)


_PAIR = [ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t)]
_load_library = door("barlines_engine_load_library", [ctypes.c_char_p])
_library_path = door("barlines_engine_library_path", _PAIR)
_function_list = door("barlines_engine_function_list", _PAIR)


def _text_of(text_door):
    buffer, length = text_out()
    text_door(ctypes.byref(buffer), ctypes.byref(length))
    return take_text(buffer, length)


def version():
    """The engine's version, which is the package's."""
    return handle().barlines_engine_version().decode()


def function_list():
    """The functions as `barlines list` prints them."""
    return _text_of(_function_list)


def library_path():
    """The path of the line library the engine calls."""
    return _text_of(_library_path)


def follow(library_path):
    """Makes a loaded engine call the library at `library_path` from then on (a later load does so
    itself)."""
    if _handle is not None:
        _load_library(os.fsencode(library_path))
