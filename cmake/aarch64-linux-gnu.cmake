# Cross build for 64-bit ARM Linux (Debian's arm64) with Debian's cross
# compiler (g++-aarch64-linux-gnu), against an arm64 Debian root: a folder
# holding the arm64 packages of the libraries the program builds with,
# unpacked (scripts/arm64-root.bash makes one). Name it when configuring:
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DLORENZ_FLIGHT_ARM64_ROOT=ROOT ...
#
# Headers, libraries, pkg-config files and CMake packages (GoogleTest's)
# come from the root alone; the C++ library is the cross compiler's own.
# Programs the build runs (the tests, and their listing when CTest
# discovers them) run under qemu-user, which finds the loader and the
# libraries in the root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The root's library folders are lib/aarch64-linux-gnu. CMake would read
# this from the compiler's link line, which it misreads where the root's
# path holds a blank.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

if(NOT IS_DIRECTORY "${LORENZ_FLIGHT_ARM64_ROOT}/usr/include")
  message(FATAL_ERROR "LORENZ_FLIGHT_ARM64_ROOT (${LORENZ_FLIGHT_ARM64_ROOT}) names no arm64 root")
endif()
# The compiler checks configure projects of their own, which read this file
# again: they are handed the root too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LORENZ_FLIGHT_ARM64_ROOT)

# The compiler takes the root's headers and C library through its sysroot
# (the root's include folder given with -I alone breaks libstdc++'s headers).
set(CMAKE_SYSROOT "${LORENZ_FLIGHT_ARM64_ROOT}")
set(CMAKE_FIND_ROOT_PATH "${LORENZ_FLIGHT_ARM64_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR}
    "${LORENZ_FLIGHT_ARM64_ROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${LORENZ_FLIGHT_ARM64_ROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${LORENZ_FLIGHT_ARM64_ROOT}")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L "${LORENZ_FLIGHT_ARM64_ROOT}")
