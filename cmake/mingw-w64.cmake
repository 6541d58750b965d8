# Cross build for 64-bit Windows with Debian's mingw-w64 compilers (package g++-mingw-w64-x86-64).
# The posix flavour gives std::thread and std::chrono's steady clock through winpthread.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DKORVANTA_APP=OFF -DKORVANTA_BENCH=OFF -DGTest_DIR=cmake/gtest-from-source
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVANTA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVANTA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVANTA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVANTA_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVANTA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# KORVANTA_WINDOWS_DEPS in the environment, the folder scripts/windows/deps printed: Qt and SDL2
# are found there, Qt's tools are the host's, and programs link the mingw runtime as DLLs, as
# Qt's own DLLs do, so that one C++ runtime serves both.
if(DEFINED ENV{KORVANTA_WINDOWS_DEPS})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{KORVANTA_WINDOWS_DEPS}/qt $ENV{KORVANTA_WINDOWS_DEPS}/sdl2)
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
else()
  # Self-contained executables: no libgcc, libstdc++ or winpthread DLLs to ship or to find under Wine.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()

# Test executables cannot run on the build machine; list their cases when ctest runs them.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
find_program(KORVANTA_WINE wine)
if(KORVANTA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANTA_WINE})
endif()

# pkg-config answers for the target only: the host's .pc files (libevdev, X11 …) describe Linux
# libraries, and a backend that finds them would try to build here.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${KORVANTA_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} /usr/${KORVANTA_MINGW_TRIPLE})
