#!/usr/bin/env bash
# scripts/package: which package each set of arguments makes, in which
# build folder and with which settings (the program alone, never the
# tests), and the paths it prints last; the arguments it refuses. Run in a
# copy of the project layout, in a folder whose path holds a blank, with
# stand-ins for the scripts it calls and for cpack, which write down how
# they were called and make the files the real ones would.
# Usage: package_script_test.sh path/to/scripts/package
set -uo pipefail
package_script="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/a project"
mkdir -p "$root/scripts" "$work/bin"
cp "$package_script" "$root/scripts/package"
# The way every script builds for Windows, as it is.
cp "$(dirname "$package_script")/windows-build.bash" "$root/scripts/"
export LOG="$work/log"

cat >"$root/scripts/install-deps" <<'STUB'
#!/bin/bash
echo "install-deps $*" >>"$LOG"
STUB
# The build: which folder, which target, which settings; a cache like
# CMake's, naming the prefix of Windows libraries it was configured with;
# for the Windows packages' target, the installer and the zip.
cat >"$root/scripts/build" <<'STUB'
#!/bin/bash
root=$(cd "$(dirname "$0")/.." && pwd)
cache="$BUILD_DIR/CMakeCache.txt"
if [[ -f "$cache" ]]; then kept="a cache"; else kept="no cache"; fi
echo "build ${BUILD_DIR#$root/} (${BUILD_TARGET:-all}, $kept) $*" >>"$LOG"
mkdir -p "$BUILD_DIR"
{
  echo "CMAKE_PROJECT_VERSION:STATIC=9.8.7"
  for argument in "$@"; do
    [[ "$argument" == -DLORENZ_FLIGHT_WINDOWS_PREFIX=* ]] &&
      echo "LORENZ_FLIGHT_WINDOWS_PREFIX:UNINITIALIZED=${argument#*=}"
  done
} >"$cache"
if [[ "${BUILD_TARGET:-}" == windows_packages ]]; then
  mkdir -p "$BUILD_DIR/packaging/windows"
  touch "$BUILD_DIR/packaging/windows/lorenz-flight-9.8.7-win64-setup.exe" "$BUILD_DIR/packaging/windows/lorenz-flight-9.8.7-win64.zip"
fi
STUB
cat >"$root/scripts/build-windows-deps" <<'STUB'
#!/bin/bash
echo "building what is not built yet"
echo "$FAKE_PREFIX"
STUB
cat >"$root/scripts/arm64-root.bash" <<'STUB'
arm64_root_dir() { echo "$1/root"; }
make_arm64_root() { echo "make_arm64_root $1" >>"$LOG"; mkdir -p "$1"; }
build_arm64() {
  local build_dir=$1 root=$2
  shift 2
  echo "build_arm64 $build_dir against $root $*" >>"$LOG"
  mkdir -p "$build_dir"
}
STUB
cat >"$work/bin/cpack" <<'STUB'
#!/bin/bash
echo "cpack in $PWD" >>"$LOG"
[[ -z "${FAKE_CPACK_FAILS:-}" ]] || { echo "CPack Error: no"; exit 1; }
touch "$PWD/lorenz-flight_9.8.7_any.deb"
echo "CPack: - package: $PWD/lorenz-flight_9.8.7_any.deb generated."
STUB
chmod +x "$root/scripts/"* "$work/bin/cpack"

program_only="-DLORENZ_FLIGHT_TESTS=OFF -DLORENZ_FLIGHT_BENCHMARKS=OFF"
windows_build="-DCMAKE_TOOLCHAIN_FILE=$root/cmake/x86_64-w64-mingw32.cmake"
deb="$root/build/lorenz-flight_9.8.7_any.deb"
installer="$root/build/lorenz-flight-9.8.7-win64-setup.exe"
zip="$root/build/lorenz-flight-9.8.7-win64.zip"

# name | arguments (";" between them) | environment (NAME=VALUE, ";"
# between them) | status | last lines ("\n" between them) | calls that
# must be written down ("\n" between them; "-": none at all) | what the
# error output must hold ("-": nothing at all)
# The cases run in this order, in the same folder: each Windows case finds
# the build folder the one before it left.
made_root="$work/made root"
mkdir "$made_root"
cases=(
  "the Debian package of this machine|||0|$deb|install-deps --package\nbuild build-package (all, no cache) $program_only\ncpack in $root/build-package|-"
  "arm64 against a root made already|--arch;arm64;--root;$made_root||0|$deb|install-deps --package --arm64\nbuild_arm64 $root/build-arm64/package against $made_root $program_only\ncpack in $root/build-arm64/package|-"
  "arm64 against a root that is not there|--arch;arm64;--root;$work/no root||1||install-deps --package --arm64|package: no arm64 root at $work/no root"
  "arm64 against a fresh root|--arch;arm64||0|$deb|make_arm64_root $root/build-arm64/root\nbuild_arm64 $root/build-arm64/package against $root/build-arm64/root $program_only|-"
  "Windows: the installer and the zip|--windows|FAKE_PREFIX=/p/one|0|$installer\n$zip|install-deps --windows\nbuild build-windows/package (windows_packages, no cache) $windows_build -DLORENZ_FLIGHT_WINDOWS_PREFIX=/p/one $program_only|-"
  "Windows again: the build folder's cache kept|--windows|FAKE_PREFIX=/p/one|0|$installer\n$zip|build build-windows/package (windows_packages, a cache) $windows_build -DLORENZ_FLIGHT_WINDOWS_PREFIX=/p/one $program_only|-"
  "Windows with a new prefix: the old one's cache dropped|--windows|FAKE_PREFIX=/p/two|0|$installer\n$zip|build build-windows/package (windows_packages, no cache) $windows_build -DLORENZ_FLIGHT_WINDOWS_PREFIX=/p/two $program_only|-"
  "CPack failing||FAKE_CPACK_FAILS=yes|1||cpack in $root/build-package|package: CPack failed"
  "another architecture|--arch;x86||64||-|no build for architecture 'x86'"
  "an option without its value|--arch||64||-|--arch needs a value"
  "a root without arm64|--root;$made_root||64||-|--root goes with --arch arm64"
  "Windows and an architecture at once|--windows;--arch;arm64||64||-|--windows or --arch, not both"
  "an unknown option|--deb||64||-|usage:"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments environment want_status want_last want_log want_err <<<"$entry"
  IFS=';' read -r -a words <<<"$arguments"
  IFS=';' read -r -a settings <<<"$environment"
  : >"$LOG"
  rm -rf "$root/build"
  env PATH="$work/bin:$PATH" "${settings[@]}" "$root/scripts/package" "${words[@]}" >"$work/out" 2>"$work/err"
  status=$?
  problems=()
  [[ $status -eq $want_status ]] || problems+=("status $status, expected $want_status")
  if [[ -n "$want_last" ]]; then
    want_last=$(printf '%b' "$want_last")
    lines=$(wc -l <<<"$want_last")
    [[ "$(tail -n "$lines" "$work/out")" == "$want_last" ]] || problems+=("the last lines are not: $want_last")
    while IFS= read -r path; do
      [[ -f "$path" ]] || problems+=("no file at $path")
    done <<<"$want_last"
  fi
  if [[ "$want_log" == - ]]; then
    [[ -s "$LOG" ]] && problems+=("something ran")
  else
    while IFS= read -r call; do
      grep -qxF -- "$call" "$LOG" || problems+=("not called: $call")
    done < <(printf '%b\n' "$want_log")
  fi
  # Whatever the arguments, the tests are never configured.
  grep -v -e "$program_only" -e '^install-deps' -e '^cpack' -e '^make_arm64_root' "$LOG" | grep -q . &&
    problems+=("a build without the tests turned off")
  if [[ "$want_err" == - ]]; then
    [[ -s "$work/err" ]] && problems+=("error output")
  else
    grep -qF -- "$want_err" "$work/err" || problems+=("error output lacks: $want_err")
  fi
  if [[ ${#problems[@]} -eq 0 ]]; then
    echo "ok: $name"
  else
    failures=$((failures + 1))
    echo "FAIL: $name: $(IFS=';'; echo "${problems[*]}")"
    echo "  stdout: $(cat "$work/out")"
    echo "  stderr: $(cat "$work/err")"
    echo "  calls: $(cat "$LOG")"
  fi
done
echo "${#cases[@]} cases, $failures failed"
[[ $failures -eq 0 ]]
