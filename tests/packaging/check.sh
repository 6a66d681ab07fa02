#!/usr/bin/env bash
# Checks on the installed trees made by make-trees.sh, one per ctest case:
#   check.sh CHECK TREES_DIR SOURCE_DIR BUILD_DIR VERSION
# Each prints what it found and exits non-zero on the first fault.
set -euo pipefail
check="$1" trees="$2" source_dir="$3" build_dir="$4" version="$5"
debs=("$trees"/deb/lorenz-flight_*.deb)
deb="${debs[0]}"
# Every prefix the trees hold: the package's, the moved one, the staged one.
prefixes=("$trees/deb-root/usr" "$trees/moved prefix/with space" "$trees/stage/usr/local")

fail() { echo "FAIL: $*" >&2; exit 1; }

# Width and height from a PNG's IHDR chunk.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d\n", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }

# The README's key table, one "key description" line per row, as a reader sees it.
readme_keys() {
  sed -n '/^## Keys$/,/^## /p' "$source_dir/README.md" | grep '^|' | sed '1,2d' |
    sed -e 's/`//g' -e 's/^| *\(.*[^ ]\) *| *\(.*[^ ]\) *|$/\1 \2/'
}

case "$check" in
lintian)
  # Errors and warnings fail; informational tags are only shown.
  set +e
  output=$(lintian --fail-on error,warning --display-info "$deb" 2>&1 | grep -v '^running with root privileges')
  status=${PIPESTATUS[0]}
  set -e
  echo "lintian ${deb##*/}:"
  echo "${output:-(nothing)}"
  [[ $status -eq 0 ]] || fail "lintian reports errors or warnings"
  ! dpkg-deb -f "$deb" | grep -E 'example\.(org|com|net)' || fail "a placeholder address in the package's fields"
  ;;

desktop-entry)
  for prefix in "${prefixes[@]}"; do
    file="$prefix/share/applications/lorenz-flight.desktop"
    output=$(desktop-file-validate "$file" 2>&1) || fail "desktop-file-validate $file: $output"
    [[ -z "$output" ]] || fail "desktop-file-validate $file: $output"
    for key in Name Exec Icon Categories StartupWMClass; do
      grep -q "^$key=." "$file" || fail "$file has no $key"
    done
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$file")
    [[ -x "$prefix/bin/$exec_name" ]] || fail "Exec=$exec_name is not the installed command"
    icon=$(sed -n 's/^Icon=//p' "$file")
    [[ -f "$prefix/share/icons/hicolor/48x48/apps/$icon.png" ]] || fail "Icon=$icon is not installed"
    echo "ok: $file"
  done
  ;;

appstream)
  for prefix in "${prefixes[@]}"; do
    files=("$prefix"/share/metainfo/*.metainfo.xml)
    [[ ${#files[@]} -eq 1 && -f "${files[0]}" ]] || fail "expected one metainfo file in $prefix/share/metainfo"
    appstreamcli validate --no-net "${files[0]}" || fail "appstreamcli validate ${files[0]}"
    grep -q "<release version=\"$version\"" "${files[0]}" || fail "no release $version in ${files[0]}"
    # Addresses are optional and given only when real; one given is https.
    if grep -q '<image>\|<url' "${files[0]}"; then
      grep -v '<image>https://\|<url type="[a-z-]*">https://' "${files[0]}" | grep -q '<image>\|<url' &&
        fail "an address in ${files[0]} is not https"
    fi
    launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "${files[0]}")
    [[ -f "$prefix/share/applications/$launchable" ]] || fail "launchable $launchable is not installed"
  done
  ;;

contents)
  for prefix in "${prefixes[@]}"; do
    for file in bin/lorenz-flight libexec/lorenz-flight/lorenz_flight libexec/lorenz-flight/sprite_decoder; do
      [[ -f "$prefix/$file" && -x "$prefix/$file" ]] || fail "$prefix/$file is missing or not executable"
    done
    for file in share/applications/lorenz-flight.desktop share/man/man6/lorenz-flight.6.gz \
                share/doc/lorenz-flight/copyright share/doc/lorenz-flight/changelog.gz; do
      [[ -f "$prefix/$file" ]] || fail "$prefix/$file is missing"
    done
    cmp -s "$prefix/share/lorenz-flight/particle.bmp" "$source_dir/assets/particle.bmp" ||
      fail "$prefix/share/lorenz-flight/particle.bmp is not the shipped sprite"
    for size in 48 128 256; do
      icon="$prefix/share/icons/hicolor/${size}x${size}/apps/lorenz-flight.png"
      [[ -f "$icon" ]] || fail "$icon is missing"
      [[ $(png_size "$icon") == "${size}x${size}" ]] || fail "$icon is $(png_size "$icon"), not ${size}x${size}"
    done
    # No placeholder address: example.org, .com and .net are reserved for
    # examples and lead nowhere.
    found=$(grep -rlaE -- 'example\.(org|com|net)' "$prefix" || true)
    [[ -z "$found" ]] || fail "a placeholder address is written in: $found"
    found=$(find "$prefix" -name '*.gz' -exec sh -c 'zcat "$1" | grep -qaE "example\.(org|com|net)" && echo "$1"' _ {} \; )
    [[ -z "$found" ]] || fail "a placeholder address is written in: $found"
    # Nothing may point back into the machine that built it.
    for path in "$source_dir" "$build_dir" "$trees"; do
      found=$(grep -rlaF -- "$path" "$prefix" || true)
      [[ -z "$found" ]] || fail "the build machine's path $path is written in: $found"
      found=$(find "$prefix" -name '*.gz' -exec sh -c 'zcat "$1" | grep -qaF -- "$2" && echo "$1"' _ {} "$path" \; )
      [[ -z "$found" ]] || fail "the build machine's path $path is written in: $found"
    done
    echo "ok: $prefix"
  done
  ;;

manual)
  page="$trees/deb-root/usr/share/man/man6/lorenz-flight.6.gz"
  warnings=$(zcat "$page" | groff -man -Tascii -ww -rLL=2000n -P-cbu 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || fail "groff warns about $page: $warnings"
  rendered=$(zcat "$page" | groff -man -Tascii -rLL=2000n -P-cbu 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION KEYS "SPRITE IMAGE" "STANDARD OUTPUT" "EXIT STATUS" FILES; do
    grep -qx "$section" <<<"$rendered" || fail "the manual page has no $section section"
  done
  # The KEYS section, every run of white space made one blank, holds the
  # README's rows in the README's order.
  keys=$(sed -n '/^KEYS$/,/^[A-Z][A-Z ]*$/p' <<<"$rendered" | tr -s ' \n\t' '   ')
  expected=$(readme_keys | tr '\n' ' ' | tr -s ' ')
  rows=$(readme_keys | wc -l)
  [[ $rows -ge 10 ]] || fail "only $rows rows read from the README's key table"
  [[ "$keys" == *"$expected"* ]] || fail "the manual page's keys differ from the README's:
README: $expected
manual: $keys"
  echo "ok: $rows keys, as in the README"
  ;;

dependencies)
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  # Every package name in it, alternatives included, without versions.
  depend_names=$(tr ',|' '\n\n' <<<"$depends" | sed -e 's/(.*//' -e 's/ //g')
  needed=""
  for program in "$trees"/deb-root/usr/libexec/lorenz-flight/{lorenz_flight,sprite_decoder}; do
    found=$(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
    [[ -n "$found" ]] || fail "no NEEDED entries in $program"
    needed+="$found"$'\n'
  done
  needed=$(sort -u <<<"$needed")
  # Where each library lies, and which packages own those files (with a
  # merged /usr, dpkg knows /lib/... as /usr/lib/...): one dpkg -S for all.
  declare -A paths_of
  all_paths=()
  for soname in $needed; do
    library=$(ldconfig -p | awk -v name="$soname" '$1 == name && !seen { print $NF; seen = 1 }')
    [[ -n "$library" ]] || fail "$soname is not on this machine"
    paths_of[$soname]="$library /usr${library#/usr} $(readlink -f "$library")"
    all_paths+=(${paths_of[$soname]})
  done
  owned=$(dpkg -S "${all_paths[@]}" 2>/dev/null || true)
  for soname in $needed; do
    owners=$(for path in ${paths_of[$soname]}; do
               awk -F': ' -v path="$path" '$2 == path { sub(/:.*/, "", $1); print $1 }' <<<"$owned"
             done | tr ', ' '\n\n' | sed '/^$/d' | sort -u)
    [[ -n "$owners" ]] || fail "no package owns ${paths_of[$soname]}"
    # The owners and the names they provide (libsdl1.2-compat-shim provides libsdl1.2debian).
    names=()
    for owner in $owners; do
      names+=("$owner")
      for provided in $(dpkg-query -W -f='${Provides}' "$owner" | tr ',' ' '); do
        [[ "$provided" =~ ^[a-z0-9][a-z0-9.+-]+$ ]] && names+=("$provided")
      done
    done
    named=""
    for name in "${names[@]}"; do
      grep -qxF -- "$name" <<<"$depend_names" && named="$name"
    done
    [[ -n "$named" ]] || fail "$soname comes from ${names[*]}, none of which Depends names"
    echo "ok: $soname, as $named"
  done
  description=$(dpkg-deb -f "$deb" Description)
  [[ $(wc -l <<<"$description") -ge 5 ]] || fail "the description is too short: $description"
  ;;

apt-simulate)
  apt-get install --simulate "$deb" || fail "apt-get cannot resolve ${deb##*/}"
  ;;

*) fail "unknown check $check" ;;
esac
