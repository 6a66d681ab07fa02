# Cross build for 64-bit Windows with Debian's MinGW-w64 cross compiler
# (g++-mingw-w64-x86-64-posix), against a prefix holding the Windows builds
# of the libraries, static ones only (scripts/build-windows-deps makes one
# from Debian's sources and prints its path). Name it when configuring:
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake -DLORENZ_FLIGHT_WINDOWS_PREFIX=PREFIX ...
#
# Headers, libraries, pkg-config files and CMake packages (GoogleTest's)
# come from the prefix, and Windows' own import libraries (opengl32,
# glu32, gdi32, winmm...) from the cross compiler's. Programs are linked
# with the C and C++ run-times inside, so that one needs no DLL but the
# system's. Programs the build runs (the tests, and their listing when
# CTest discovers them) run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The posix threads variant: the win32 one has no std::thread or std::mutex.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT IS_DIRECTORY "${LORENZ_FLIGHT_WINDOWS_PREFIX}/include" OR NOT IS_DIRECTORY "${LORENZ_FLIGHT_WINDOWS_PREFIX}/lib")
  message(FATAL_ERROR "LORENZ_FLIGHT_WINDOWS_PREFIX (${LORENZ_FLIGHT_WINDOWS_PREFIX}) names no prefix of Windows libraries")
endif()
# The compiler checks configure projects of their own, which read this file
# again: they are handed the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LORENZ_FLIGHT_WINDOWS_PREFIX)

# Searches stay inside the prefix and the cross compiler's own tree, where
# Debian's MinGW-w64 keeps Windows' headers and import libraries; the
# machine's own libraries are for Linux and never fit.
set(CMAKE_FIND_ROOT_PATH "${LORENZ_FLIGHT_WINDOWS_PREFIX}" /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The prefix's pkg-config files name their own paths in full: no sysroot.
set(ENV{PKG_CONFIG_LIBDIR} "${LORENZ_FLIGHT_WINDOWS_PREFIX}/lib/pkgconfig")

# The C and C++ run-times (libgcc, libstdc++, winpthreads) linked in: a
# program linked against their DLLs does not start where they are not
# beside it, as under Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
