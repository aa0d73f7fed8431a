"""The package's build backend (PEP 517 and 660), in the tree and using Python's standard library alone,
so that `pip install ./python` needs nothing from an index: CMake builds the library, the engine and the
files generated from the export table, and this module puts them beside the sources in a wheel.

The build runs in the repository (this directory's parent); its CMake build directory is build/cmake
here, or BARLINES_CMAKE_BUILD_DIR. An editable install puts the generated files into barlines/ itself
(they are ignored by git) and points Python at the sources.
"""
import base64
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
SOURCES = HERE / "barlines"
# Made by CMake from the export table and the build: never taken from the sources.
GENERATED = ("_export_table.py", "__init__.pyi", "libbarlines.so", "libbarlines_engine.so")
NAME = "barlines"
SUMMARY = "The barlines line functions for numpy and pandas, exact to the bit"
REQUIRES = ("Requires-Python: >=3.9", "Requires-Dist: numpy", "Provides-Extra: pandas",
            "Requires-Dist: pandas; extra == \"pandas\"", "Provides-Extra: dask",
            "Requires-Dist: dask[dataframe]; extra == \"dask\"", "Requires-Dist: distributed; extra == \"dask\"")
DESCRIPTION = ROOT / "docs" / "python.md"
LICENCES = ("LICENSE", "LICENCE", "COPYING")  # whichever the repository holds goes into the wheel


def version():
    """The project's version, from the top CMakeLists.txt, which the library and the engine report too."""
    found = re.search(r"project\(barlines VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())
    return found.group(1)


def get_requires_for_build_wheel(config_settings=None):
    return []


get_requires_for_build_editable = get_requires_for_build_sdist = get_requires_for_build_wheel


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    built = _cmake_build()
    files = {f"barlines/{path.name}": path for path in sorted(SOURCES.iterdir())
             if path.suffix == ".py" and path.name not in GENERATED}
    files.update({f"barlines/{name}": built / name for name in GENERATED})
    files["barlines/py.typed"] = SOURCES / "py.typed"
    return _write_wheel(wheel_directory, files)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    """A wheel holding one .pth file that puts a directory linking to barlines/ on the path; the generated
    files are copied into barlines/ beside the sources, so that an edited source takes effect at once."""
    built = _cmake_build()
    for name in GENERATED:
        shutil.copy2(built / name, SOURCES / name)
    linked = HERE / "build" / "editable"
    linked.mkdir(parents=True, exist_ok=True)
    link = linked / "barlines"
    if not link.is_symlink():
        link.symlink_to(SOURCES, target_is_directory=True)
    return _write_wheel(wheel_directory, {"barlines_editable.pth": str(linked) + "\n"})


def build_sdist(sdist_directory, config_settings=None):
    raise RuntimeError("barlines: the package builds from the repository (its CMake project is the parent "
                       "directory), not from a source archive: pip install ./python, or build a wheel")


def _cmake_build():
    """Builds the package's files with CMake; a missing tool is named with the Debian package to get."""
    missing = [tool for tool in ("cmake",) if shutil.which(tool) is None]
    compilers = [os.environ.get("CXX", ""), "c++", "g++", "clang++"]
    if not any(name and shutil.which(name.split()[0]) for name in compilers):
        missing.append("a C++20 compiler (c++, g++ or clang++; or CXX)")
    if missing:
        raise RuntimeError(f"barlines: building the package needs {' and '.join(missing)}, not found on PATH; "
                           f"on Debian: apt-get install cmake g++ libcli11-dev zlib1g-dev")
    build = pathlib.Path(os.environ.get("BARLINES_CMAKE_BUILD_DIR", HERE / "build" / "cmake"))
    jobs = str(len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1)
    for command in (["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DBARLINES_BUILD_TESTS=OFF", "-DBARLINES_BUILD_BENCHMARKS=OFF"],
                    ["cmake", "--build", str(build), "--target", "python_package", "-j", jobs]):
        run = subprocess.run(command, stdout=sys.stderr)
        if run.returncode != 0:
            raise RuntimeError(f"barlines: {' '.join(command[:2])} failed (status {run.returncode}): see its "
                               "output above; the build needs CMake 3.20, a C++20 compiler, CLI11 and zlib "
                               "(Debian: cmake g++ libcli11-dev zlib1g-dev)")
    return build / "python" / "barlines"


def _metadata():
    lines = ["Metadata-Version: 2.1", f"Name: {NAME}", f"Version: {version()}", f"Summary: {SUMMARY}",
             *REQUIRES]
    lines += [f"License-File: {name}" for name in LICENCES if (ROOT / name).is_file()]
    lines += ["Description-Content-Type: text/markdown", "", DESCRIPTION.read_text()]
    return "\n".join(lines)


def _tag():
    """py3-none-PLATFORM: the library is no Python extension, so the wheel suits every Python 3."""
    return "py3-none-" + re.sub(r"[-.]", "_", sysconfig.get_platform())


def _write_wheel(wheel_directory, files):
    """The wheel of `files` ({name in the wheel: path or text}) with its metadata; returns its file name."""
    dist_info = f"{NAME}-{version()}.dist-info"
    files = dict(files)
    files[f"{dist_info}/METADATA"] = _metadata()
    files[f"{dist_info}/WHEEL"] = (f"Wheel-Version: 1.0\nGenerator: barlines_build\nRoot-Is-Purelib: false\n"
                                   f"Tag: {_tag()}\n")
    for name in LICENCES:
        if (ROOT / name).is_file():
            files[f"{dist_info}/licenses/{name}"] = ROOT / name
    wheel_name = f"{NAME}-{version()}-{_tag()}.whl"
    record = []
    with zipfile.ZipFile(pathlib.Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, content in files.items():
            if isinstance(content, pathlib.Path):
                wheel.write(content, name)
                data = content.read_bytes()
            else:
                data = content.encode("utf-8")
                wheel.writestr(name, data)
            digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            record.append(f"{name},sha256={digest},{len(data)}")
        record.append(f"{dist_info}/RECORD,,")
        wheel.writestr(f"{dist_info}/RECORD", "\n".join(record) + "\n")
    return wheel_name
