#!/usr/bin/env bash
# scripts/install-deps on machines of several kinds, simulated with stand-in
# commands on a PATH of their own: Debian with and without root, sudo or
# apt-get, and a system without dpkg at all. Nothing is installed: the
# stand-in apt-get only writes down how it was called.
# Usage: install_deps_test.sh path/to/install-deps
set -uo pipefail
script="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
all_modules="sdl SDL_image glut glu x11 libseccomp"

# Stand-ins, using shell built-ins only (the PATH holds nothing else).
make_stubs() {
  local dir="$1"; shift
  mkdir -p "$dir"
  for tool in cmake c++ make; do printf '#!/bin/bash\nexit 0\n' >"$dir/$tool"; done
  for stub in "$@"; do
    case "$stub" in
      id) printf '#!/bin/bash\necho "$FAKE_UID"\n' ;;
      dpkg-query) cat <<'STUB' ;;
#!/bin/bash
# dpkg-query -W -f='${Package} ${Status}\n' PACKAGE...
status=0
for package in "${@:3}"; do
  if [[ "$FAKE_NOT_INSTALLED" == ALL || " $FAKE_NOT_INSTALLED " == *" $package "* ]]; then
    echo "dpkg-query: no packages found matching $package" >&2; status=1
  else
    echo "$package install ok installed"
  fi
done
exit $status
STUB
      pkg-config) cat <<'STUB' ;;
#!/bin/bash
[[ "$1" == --exists && " $FAKE_MODULES " == *" $2 "* ]]
STUB
      apt-get) printf '#!/bin/bash\necho "apt-get $*" >>"$FAKE_LOG"\n' ;;
      sudo) printf '#!/bin/bash\necho "sudo $1" >>"$FAKE_LOG"\n"$@"\n' ;;
    esac >"$dir/$stub"
  done
  chmod +x "$dir"/*
}

# name | stand-ins | uid | not installed | pkg-config modules | flag | status | stdout | stderr | apt-get log
# ("-" for nothing; the output fields are texts that must appear, "" for empty output)
cases=(
  "debian user without sudo, all found|id dpkg-query pkg-config apt-get|1000|ALL|$all_modules||0|libsdl-image1.2-dev (pkg-config module SDL_image)|-|-"
  "debian user without sudo, SDL_image missing|id dpkg-query pkg-config apt-get|1000|ALL|sdl glut glu x11 libseccomp||1|-|not root and no sudo to install it: libsdl-image1.2-dev (pkg-config module SDL_image)|-"
  "debian root without apt-get, all found|id dpkg-query pkg-config|0|libx11-dev|$all_modules||0|libx11-dev (pkg-config module x11); going on|-|-"
  "debian root without apt-get, xdotool missing|id dpkg-query pkg-config|0|xdotool|$all_modules|--test|1|-|there is no apt-get to install it: xdotool (command xdotool)|-"
  "not debian, all found|id pkg-config|1000|-|$all_modules||0|-|-|-"
  "not debian, no pkg-config|id|1000|-|-||1|-|this is not a Debian system to install it: pkg-config (command pkg-config), libsdl1.2-compat-dev (pkg-config module sdl)|-"
  "debian root installs what is missing|id dpkg-query pkg-config apt-get|0|libsdl-image1.2-dev libx11-dev|-||0|Installing: libsdl-image1.2-dev libx11-dev|-|apt-get install -y -qq --no-install-recommends libsdl-image1.2-dev libx11-dev"
  "debian user installs through sudo|id dpkg-query pkg-config apt-get sudo|1000|xdotool|-|--test|0|Installing: xdotool|-|sudo apt-get"
  "debian, all installed|id dpkg-query pkg-config apt-get|1000|-|-|--test|0|-|-|-"
)

number=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name stubs uid not_installed modules flag want_status want_out want_err want_log <<<"$entry"
  number=$((number + 1))
  dir="$work/$number"
  # shellcheck disable=SC2086
  make_stubs "$dir/bin" $stubs
  : >"$dir/log"
  [[ "$not_installed" == - ]] && not_installed=""
  [[ "$modules" == - ]] && modules=""
  PATH="$dir/bin" FAKE_UID="$uid" FAKE_NOT_INSTALLED="$not_installed" FAKE_MODULES="$modules" FAKE_LOG="$dir/log" \
    /bin/bash "$script" $flag >"$dir/out" 2>"$dir/err"
  status=$?
  problems=()
  [[ $status -eq $want_status ]] || problems+=("status $status, expected $want_status")
  grep -q "command not found" "$dir/err" && problems+=("a command was not found")
  if [[ "$want_out" == - ]]; then
    [[ -s "$dir/out" ]] && problems+=("expected no standard output")
  else
    grep -qF -- "$want_out" "$dir/out" || problems+=("standard output lacks: $want_out")
  fi
  if [[ "$want_err" == - ]]; then
    [[ -s "$dir/err" ]] && problems+=("expected no error output")
  else
    grep -qF -- "$want_err" "$dir/err" || problems+=("error output lacks: $want_err")
    [[ $(wc -l <"$dir/err") -eq 1 ]] || problems+=("error output is not one line")
  fi
  if [[ "$want_log" == - ]]; then
    [[ -s "$dir/log" ]] && problems+=("apt-get or sudo ran")
  else
    grep -qF -- "$want_log" "$dir/log" || problems+=("apt-get/sudo calls lack: $want_log")
  fi
  if [[ $status -eq 1 ]]; then
    # Only what is really missing is named.
    grep -qF "libsdl1.2-compat-dev" "$dir/err" && [[ " $modules " == *" sdl "* ]] && problems+=("names a module that was found")
  fi
  if [[ ${#problems[@]} -eq 0 ]]; then
    echo "ok: $name"
  else
    failures=$((failures + 1))
    echo "FAIL: $name: $(IFS=';'; echo "${problems[*]}")"
    echo "  stdout: $(cat "$dir/out")"
    echo "  stderr: $(cat "$dir/err")"
    echo "  apt-get/sudo: $(cat "$dir/log")"
  fi
done
echo "$number cases, $failures failed"
[[ $failures -eq 0 ]]
