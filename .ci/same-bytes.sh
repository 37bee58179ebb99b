#!/usr/bin/env bash
# Runs every calculation of tests/example_digests.txt with two builds of
# rastrel, and `--any-bmp OUT = not FILE` of every file of fuzz/seeds_any
# and of the BMP suite's g and q folders (where ../shared/bmpsuite is), and
# compares what they write, byte for byte, with the status and both streams
# (the result's name aside, which differs):
#   .ci/same-bytes.sh REFERENCE-RASTREL OTHER-RASTREL [EMULATOR...]
# EMULATOR, when given, is the command that runs OTHER (qemu-s390x).
set -euo pipefail
cd "$(dirname "$0")/.."
reference=$1 other=$2
shift 2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count=0 differ=0
# One calculation with both builds: OPTIONS... = WORDS... (the destination
# put in between).
compare() {
  local options=() words=()
  while [[ $1 != -- ]]; do options+=("$1"); shift; done
  shift
  words=("$@")
  set +e
  "$reference" "${options[@]}" "$out/a.bmp" = "${words[@]}" >"$out/a.out" 2>"$out/a.err"
  a=$?
  "${emulator[@]}" "$other" "${options[@]}" "$out/b.bmp" = "${words[@]}" >"$out/b.out" 2>"$out/b.err"
  b=$?
  set -e
  sed -i "s|$out/b.bmp|$out/a.bmp|" "$out/b.out" "$out/b.err"
  # A refused calculation writes no file with either build.
  local same=1
  [[ $a == "$b" ]] || same=0
  if [[ -e $out/a.bmp || -e $out/b.bmp ]] && ! cmp -s "$out/a.bmp" "$out/b.bmp"; then same=0; fi
  cmp -s "$out/a.out" "$out/b.out" && cmp -s "$out/a.err" "$out/b.err" || same=0
  if ((!same)); then
    echo "differs: ${options[*]} ${words[*]} (status $a and $b)"
    differ=$((differ + 1))
  fi
  rm -f "$out/a.bmp" "$out/b.bmp"
  count=$((count + 1))
}
emulator=("$@")
while read -r -a line; do
  [[ ${#line[@]} -eq 0 || ${line[0]} == \#* ]] && continue
  words=()
  for w in "${line[@]:0:${#line[@]}-1}"; do
    [[ $w == *.bmp ]] && w=examples/$w
    words+=("$w")
  done
  compare -- "${words[@]}"
done <tests/example_digests.txt
for file in fuzz/seeds_any/*.bmp ../shared/bmpsuite/g/*.bmp ../shared/bmpsuite/q/*.bmp; do
  [[ -e $file ]] || continue
  compare --any-bmp -- not "$file"
done
echo "$count calculations, $((count - differ)) with the same bytes, status and streams"
((differ == 0))
