#!/usr/bin/env bash
# packaging/check-depends on the package as built and on copies of it whose
# Depends or contents were changed: it passes only where Depends cover every
# library that every binary in the package needs.
# Usage: check_depends_test.sh CHECK_DEPENDS PACKAGE_FOLDER OTHER_BINARY
# OTHER_BINARY is an ELF program that needs libXtst.so.6, a library the
# package's own program does not need.
set -uo pipefail
check="$1" other_binary="$3"
debs=("$2"/lorenz-flight_*.deb)
deb="${debs[0]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

dpkg-deb -R "$deb" "$work/unpacked" || exit 1
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *libx11-6* && "$depends" == *"libglu1-mesa | libglu1"* ]] ||
  { echo "FAIL: the package's Depends are not what the cases change: $depends"; exit 1; }
# A root whose packages declare no dependency for any library.
mkdir -p "$work/bare-root/DEBIAN"
: >"$work/bare-root/DEBIAN/symbols"
: >"$work/bare-root/DEBIAN/shlibs"

# The package rebuilt with DEPENDS in place of its Depends (none when
# empty), and the other binary added when asked.
variant() {
  local name="$1" new_depends="$2" add_binary="$3" tree="$work/$1"
  cp -a "$work/unpacked" "$tree"
  sed -i '/^Depends:/d' "$tree/DEBIAN/control"
  [[ -n "$new_depends" ]] && sed -i "/^Architecture:/a Depends: $new_depends" "$tree/DEBIAN/control"
  [[ -n "$add_binary" ]] && install -m 755 "$other_binary" "$tree/usr/libexec/lorenz-flight/helper"
  dpkg-deb --root-owner-group -Zgzip -b "$tree" "$work/$name.deb" >/dev/null
  echo "$work/$name.deb"
}

# name; Depends ("-": as built); add the other binary; root; status; text that must appear
cases=(
  "as built;-;;-;0;ok: /usr/libexec/lorenz-flight/lorenz_flight needs libSDL-1.2.so.0: libsdl1.2debian"
  "no Depends at all;;;-;1;Depends names none of it"
  "libx11-6 left out;${depends//libx11-6/libdrm2};;-;1;needs libX11.so.6, which asks for libx11-6"
  "one of two alternatives;${depends//libglu1-mesa | libglu1/libglu1};;-;0;needs libGLU.so.1: libglu1"
  "a second binary needing more;-;yes;-;1;/usr/libexec/lorenz-flight/helper needs libXtst.so.6, which asks for"
  "a root that declares nothing;-;;bare-root;1;for which no package declares a dependency"
)
number=0
for entry in "${cases[@]}"; do
  IFS=';' read -r name new_depends add_binary root_dir status text <<<"$entry"
  number=$((number + 1))
  [[ "$new_depends" == "-" ]] && new_depends="$depends"
  package=$(variant "case$number" "$new_depends" "$add_binary")
  root=()
  [[ "$root_dir" != "-" ]] && root=("$work/$root_dir")
  output=$("$check" "$package" "${root[@]}" 2>&1)
  actual=$?
  if [[ $actual -ne $status || "$output" != *"$text"* ]]; then
    echo "FAIL: $name: status $actual (expected $status), output:"
    echo "$output"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
done
[[ $failures -eq 0 ]]
