"""The ctypes records have the C layout of host/calcinfo.h on this platform."""
import ctypes
import subprocess

import barlines


def test_records_match_the_c_layout(reference_executable):
    layout = dict(line.rsplit(" ", 1) for line in
                  subprocess.run([reference_executable, "layout"], stdout=subprocess.PIPE, text=True,
                                 check=True).stdout.splitlines())
    python = {}
    for record in (barlines.tagBARDATA, barlines.tagCALCINFO):
        python[record.__name__] = str(ctypes.sizeof(record))
        for name, _ in record._fields_:
            python[f"{record.__name__}.{name}"] = str(getattr(record, name).offset)
    assert python == layout
    assert barlines.BAR_DTYPE.itemsize == ctypes.sizeof(barlines.tagBARDATA)
