"""Builds the library and the engine with the project's CMake and puts them, with the table of the
library's exports, inside the package. The build runs in the repository (this directory's parent); its
CMake build directory is build/cmake here, or BARLINES_CMAKE_BUILD_DIR."""
import os
import pathlib
import shutil
import subprocess

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent


class BuildWithLibrary(build_py):
    """The Python sources, then the library, the engine and the export table built by CMake beside them."""

    def run(self):
        super().run()
        build = pathlib.Path(os.environ.get("BARLINES_CMAKE_BUILD_DIR", HERE / "build" / "cmake"))
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DBARLINES_BUILD_TESTS=OFF", "-DBARLINES_BUILD_BENCHMARKS=OFF"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "python_package", "-j",
                        str(os.cpu_count() or 1)], check=True)
        built = build / "python" / "barlines"
        table = built / "_export_table.py"
        library = {}
        exec(table.read_text(), library)
        target = pathlib.Path(self.build_lib) / "barlines"
        for name in (table.name, library["LIBRARY_FILE"], library["ENGINE_FILE"]):
            shutil.copy2(built / name, target / name)


class NativeDistribution(Distribution):
    """A distribution that carries a native library, installed where platform-specific files go."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    """A wheel for this platform, which suits every Python 3: the library is no Python extension."""

    def get_tag(self):
        _, _, platform = super().get_tag()
        return "py3", "none", platform


setup(distclass=NativeDistribution, cmdclass={"build_py": BuildWithLibrary, "bdist_wheel": PlatformWheel})
