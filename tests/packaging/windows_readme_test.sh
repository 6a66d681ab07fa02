#!/usr/bin/env bash
# The readme of the Windows packages (packaging/windows/readme-txt.cmake):
# the README's key rows, all of them and in its order, as two aligned
# columns; the version filled in; Windows line ends on every line; and a
# template without the key table's place refused.
# Usage: windows_readme_test.sh SOURCE_DIR
set -uo pipefail
source_dir="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { failures=$((failures + 1)); echo "FAIL: $*"; }

write_readme() {  # TEMPLATE OUTPUT
  cmake -DREADME="$source_dir/README.md" -DTEMPLATE="$1" -DVERSION=9.8.7 -DOUTPUT="$2" \
    -P "$source_dir/packaging/windows/readme-txt.cmake"
}

if ! write_readme "$source_dir/packaging/windows/README.txt.in" "$work/README.txt" >"$work/log" 2>&1; then
  fail "the readme was not written: $(cat "$work/log")"
else
  text=$(cat "$work/README.txt")
  lines=$(wc -l <"$work/README.txt")
  crlf_lines=$(grep -c $'\r$' "$work/README.txt")
  [[ $crlf_lines -eq $lines ]] || fail "$crlf_lines of $lines lines end in CR LF"
  plain=$(tr -d '\r' <<<"$text")
  [[ "$plain" == "Lorenz Flight 9.8.7 for 64-bit Windows"* ]] || fail "the first line does not name the version"
  [[ "$plain" != *"@"* ]] || fail "something was left unfilled: $(grep -n @ <<<"$plain")"
  # The README's rows, each key padded to the longest one: the actions
  # start in one column, two blanks past the longest key.
  rows=$(sed -n '/^## Keys$/,/^## /p' "$source_dir/README.md" | grep '^|' | sed '1,2d' |
           awk -F'|' '{ for (i = 2; i <= 3; ++i) { gsub(/`/, "", $i); gsub(/^ +| +$/, "", $i) } print $2 "|" $3 }')
  [[ $(wc -l <<<"$rows") -ge 10 ]] || fail "only $(wc -l <<<"$rows") rows read from the README"
  longest=$(cut -d'|' -f1 <<<"$rows" | awk '{ if (length($0) > n) n = length($0) } END { print n }')
  expected=$(while IFS='|' read -r key action; do printf '  %-*s  %s\n' "$longest" "$key" "$action"; done <<<"$rows")
  table=$(grep '^  [^ ]' <<<"$plain")
  [[ "$table" == "$expected" ]] || fail "the keys are not the README's, aligned:"$'\n'"$expected"$'\n'"readme:"$'\n'"$table"
  [[ $failures -eq 0 ]] && echo "ok: $(wc -l <<<"$table") keys as in the README, aligned, CR LF line ends"
fi

echo "no place for the keys" >"$work/template.in"
if write_readme "$work/template.in" "$work/refused.txt" >"$work/log" 2>&1; then
  fail "a template without @KEYS@ was taken"
elif ! grep -q "no @KEYS@ for the key table" "$work/log"; then
  fail "a template without @KEYS@ was refused for another reason: $(cat "$work/log")"
else
  echo "ok: a template without @KEYS@ refused"
fi
[[ $failures -eq 0 ]]
