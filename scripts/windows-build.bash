# Sourced by the scripts that build for Windows (scripts/test-windows, and
# scripts/package --windows):
#
#   build_windows BUILD_DIR PREFIX [cmake -D options...]
#       configures and builds the project for 64-bit Windows in BUILD_DIR
#       (scripts/build) with MinGW-w64 (cmake/x86_64-w64-mingw32.cmake),
#       against PREFIX, the Windows libraries of scripts/build-windows-deps.
#       A folder configured against another prefix starts afresh: what
#       CMake found there (SDL, freeglut, GoogleTest) lies in that one,
#       which a new prefix replaces.

build_windows() {
  local build_dir=$1 prefix=$2 project cache
  shift 2
  project=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  cache="$build_dir/CMakeCache.txt"
  if [[ -f "$cache" ]] && ! awk -v prefix="$prefix" '/^LORENZ_FLIGHT_WINDOWS_PREFIX:/ { sub(/^[^=]*=/, ""); same = $0 == prefix }
                                END { exit !same }' "$cache"; then
    rm -f "$cache"
  fi
  BUILD_DIR="$build_dir" BUILD_TYPE=Release "$project/scripts/build" \
    -DCMAKE_TOOLCHAIN_FILE="$project/cmake/x86_64-w64-mingw32.cmake" -DLORENZ_FLIGHT_WINDOWS_PREFIX="$prefix" "$@"
}
