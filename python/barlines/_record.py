"""The calculation record and the bar record, laid out as host/calcinfo.h lays them out.

ctypes gives each field its natural alignment, as the C compiler does, so the offsets follow the platform's
pointer size: those of the 32-bit host with 4-byte pointers, those of the 64-bit build with 8-byte ones.
"""
import ctypes
import struct

import numpy as np


class tagBARDATA(ctypes.Structure):
    _fields_ = [
        ("stamp", ctypes.c_int32),
        ("priceA", ctypes.c_float),
        ("priceB", ctypes.c_float),
        ("priceC", ctypes.c_float),
        ("close", ctypes.c_float),
        ("extraA", ctypes.c_float),
        ("extraB", ctypes.c_float),
        ("reserved", ctypes.c_uint32),
    ]


class tagCALCINFO(ctypes.Structure):
    _fields_ = [
        ("hostHeader", ctypes.c_ubyte * 20),
        ("barCount", ctypes.c_int32),
        ("bars", ctypes.POINTER(tagBARDATA)),
        ("hostReserved", ctypes.c_uint32),
        ("param1Start", ctypes.c_int32),
        ("param1", ctypes.POINTER(ctypes.c_float)),
        ("param2", ctypes.POINTER(ctypes.c_float)),
        ("param3", ctypes.POINTER(ctypes.c_float)),
        ("param4", ctypes.POINTER(ctypes.c_float)),
        ("result", ctypes.POINTER(ctypes.c_float)),
    ]


# The bars as a numpy structured array, so that columns convert in bulk and the array is passed as it is.
BAR_DTYPE = np.dtype(tagBARDATA)

# The fields a call sets, in the record's order; the host's bytes stay zero.
PACKED_FIELDS = ("barCount", "bars", "param1Start", "param1", "param2", "param3", "param4", "result")


def _packer():
    """A struct that writes the record in one call, at the ctypes offsets: pointers as addresses ("P"),
    the integers as int32, every other byte zero."""
    codes = {ctypes.c_int32: "i"}
    layout = "@"
    position = 0
    for name in PACKED_FIELDS:
        field = getattr(tagCALCINFO, name)
        layout += f"{field.offset - position}x" if field.offset > position else ""
        layout += codes.get(dict(tagCALCINFO._fields_)[name], "P")
        position = field.offset + field.size
    layout += f"{ctypes.sizeof(tagCALCINFO) - position}x"
    packer = struct.Struct(layout)
    if packer.size != ctypes.sizeof(tagCALCINFO):
        raise AssertionError(f"record layout {layout!r} is {packer.size} bytes, not {ctypes.sizeof(tagCALCINFO)}")
    return packer


# RECORD.pack(barCount, bars, param1Start, param1, param2, param3, param4, result), addresses as integers.
RECORD = _packer()
