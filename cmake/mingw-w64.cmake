# What the MinGW-w64 cross builds share; the toolchain file of each target sets CMAKE_SYSTEM_PROCESSOR and
# BARLINES_MINGW_TRIPLE, then includes this.
set(CMAKE_SYSTEM_NAME Windows)

# The POSIX-threads variant of the compilers, whose runtime has std::thread and std::mutex, which
# barlines.exe needs; the DLL uses no threads and is the same with either.
set(CMAKE_C_COMPILER ${BARLINES_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BARLINES_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BARLINES_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BARLINES_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
