#!/usr/bin/env bash
# Makes the installed trees the packaging tests look at, from a built tree:
#   deb/                 the Debian package, made by CPack
#   deb-root/            its contents, unpacked with dpkg-deb -x (never installed)
#   moved prefix/with space/
#                        `cmake --install --prefix` into one folder, then moved
#   stage/usr/local/     a DESTDIR staging install
#   linked/bin/lorenz-flight
#                        a symbolic link to the unpacked package's command
# Usage: make-trees.sh BUILD_DIR TREES_DIR
set -euo pipefail
build_dir="$1"
trees="$2"
rm -rf "$trees"
mkdir -p "$trees"

report=$(cd "$build_dir" && cpack -G DEB --config CPackConfig.cmake -B "$trees/deb" 2>&1) || { echo "$report"; exit 1; }
debs=("$trees"/deb/lorenz-flight_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { echo "$report"; echo "expected one package in $trees/deb"; exit 1; }
dpkg-deb -x "${debs[0]}" "$trees/deb-root"

cmake --install "$build_dir" --prefix "$trees/installed prefix" >/dev/null
mkdir -p "$trees/moved prefix"
mv "$trees/installed prefix" "$trees/moved prefix/with space"

DESTDIR="$trees/stage" cmake --install "$build_dir" --prefix /usr/local >/dev/null

mkdir -p "$trees/linked/bin"
ln -s ../../deb-root/usr/bin/lorenz-flight "$trees/linked/bin/lorenz-flight"
echo "made: ${debs[0]##*/}, deb-root, moved prefix, stage, linked"
