#!/usr/bin/env bash
# Runs every calculation of tests/example_digests.txt with two builds of
# rastrel and compares what they write, byte for byte, with the status and
# both streams (the result's name aside, which differs):
#   .ci/same-bytes.sh REFERENCE-RASTREL OTHER-RASTREL [EMULATOR...]
# EMULATOR, when given, is the command that runs OTHER (qemu-s390x).
set -euo pipefail
cd "$(dirname "$0")/.."
reference=$1 other=$2
shift 2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count=0 differ=0
while read -r -a line; do
  [[ ${#line[@]} -eq 0 || ${line[0]} == \#* ]] && continue
  words=()
  for w in "${line[@]:0:${#line[@]}-1}"; do
    [[ $w == *.bmp ]] && w=examples/$w
    words+=("$w")
  done
  set +e
  "$reference" "$out/a.bmp" = "${words[@]}" >"$out/a.out" 2>"$out/a.err"
  a=$?
  "$@" "$other" "$out/b.bmp" = "${words[@]}" >"$out/b.out" 2>"$out/b.err"
  b=$?
  set -e
  sed -i "s|$out/b.bmp|$out/a.bmp|" "$out/b.out" "$out/b.err"
  if [[ $a != "$b" ]] || ! cmp -s "$out/a.bmp" "$out/b.bmp" || ! cmp -s "$out/a.out" "$out/b.out" ||
    ! cmp -s "$out/a.err" "$out/b.err"; then
    echo "differs: ${line[*]:0:${#line[@]}-1} (status $a and $b)"
    differ=$((differ + 1))
  fi
  rm -f "$out/a.bmp" "$out/b.bmp"
  count=$((count + 1))
done <tests/example_digests.txt
echo "$count calculations, $((count - differ)) with the same bytes, status and streams"
((differ == 0))
