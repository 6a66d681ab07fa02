#!/usr/bin/env bash
# scripts/run builds when something changed and only then: run in a copy of
# the project layout whose build and install-deps scripts are stand-ins that
# write down that they ran (the stand-in build makes a "program" that says
# where it started, and with which SDL video driver setting).
# Usage: run_script_test.sh path/to/scripts/run
set -uo pipefail
run_script="$1"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/scripts" "$root/assets" "$root/app/src"
cp "$run_script" "$root/scripts/run"
echo 'int main() {}' >"$root/app/src/main.cpp"
printf '#!/bin/bash\nexit 0\n' >"$root/scripts/install-deps"
cat >"$root/scripts/build" <<'STUB'
#!/bin/bash
root=$(cd "$(dirname "$0")/.." && pwd)
echo built >>"$root/build.log"
mkdir -p "$root/build/app"
echo "CMAKE_BUILD_TYPE:STRING=${BUILD_TYPE:-Release}" >"$root/build/CMakeCache.txt"
printf '#!/bin/bash\necho "ran in $(pwd) with $* driver=${SDL_VIDEODRIVER-unset}"\n' >"$root/build/app/lorenz_flight"
chmod +x "$root/build/app/lorenz_flight"
STUB
chmod +x "$root/scripts/"*

failures=0
# Time passes: the last build started a while ago.
age_stamp() { touch -d '-5 seconds' "$root/build/.run-stamp"; }
# name | what to do first | BUILD_TYPE | builds expected
cases=(
  "first run builds|:|Release|1"
  "second run with nothing changed does not build|:|Release|0"
  "a changed source file is built|age_stamp; touch '$root/app/src/main.cpp'|Release|1"
  "after that build, nothing to do|:|Release|0"
  "a new file in the tree is built|age_stamp; echo x >'$root/app/new.h'|Release|1"
  "another build type builds|:|Debug|1"
  "a missing program is built|rm '$root/build/app/lorenz_flight'|Debug|1"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name action build_type want <<<"$entry"
  eval "$action"
  : >"$root/build.log"
  output=$(BUILD_TYPE="$build_type" "$root/scripts/run" one two 2>&1)
  status=$?
  builds=$(grep -c built "$root/build.log")
  problems=()
  [[ $status -eq 0 ]] || problems+=("status $status")
  [[ $builds -eq $want ]] || problems+=("$builds builds, expected $want")
  [[ "$output" == *"ran in $root/assets with one two"* ]] || problems+=("the program did not run in assets/ with the arguments: $output")
  if [[ ${#problems[@]} -eq 0 ]]; then
    echo "ok: $name"
  else
    failures=$((failures + 1))
    echo "FAIL: $name: ${problems[*]}"
  fi
done

# A Wayland session's SDL_VIDEODRIVER gives way to X where there is an X
# display; everything else reaches the program as it was.
# name | DISPLAY | SDL_VIDEODRIVER ("unset": none) | what the program sees
driver_cases=(
  "wayland with an X display|:5|wayland|x11"
  "a list naming Wayland, in capitals|:5|WAYLAND,x11|x11"
  "wayland without an X display|unset|wayland|wayland"
  "another driver|:5|dummy|dummy"
  "no driver set|:5|unset|unset"
)
for entry in "${driver_cases[@]}"; do
  IFS='|' read -r name display driver want <<<"$entry"
  environment=(-u DISPLAY -u SDL_VIDEODRIVER)
  [[ "$display" == unset ]] || environment+=("DISPLAY=$display")
  [[ "$driver" == unset ]] || environment+=("SDL_VIDEODRIVER=$driver")
  output=$(env "${environment[@]}" "$root/scripts/run" 2>&1)
  if [[ "$output" == *"driver=$want" ]]; then
    echo "ok: $name"
  else
    failures=$((failures + 1))
    echo "FAIL: $name: expected driver=$want, got: $output"
  fi
done

echo "$((${#cases[@]} + ${#driver_cases[@]})) cases, $failures failed"
[[ $failures -eq 0 ]]
