#!/usr/bin/env bash
# Writes the README's gallery: one result per operator, made by rastrel from
# the example pictures of this folder.
#   examples/make_gallery.sh [RASTREL [OUTDIR]]
# RASTREL defaults to build/rastrel, OUTDIR to examples/gallery.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rastrel=$(realpath "${1:-$here/../build/rastrel}")
out=$(realpath -m "${2:-$here/gallery}")
mkdir -p "$out"
cd "$here"

# result        source            operator  second operand
calculations=(
  "not.bmp      not               gradient24.bmp"
  "cmp.bmp      rings32.bmp       cmp       :0x000080ff"
  "set.bmp      square24.bmp      set       :0x0040a0f0"
  "and.bmp      gradient24.bmp    and       disc1.bmp"
  "or.bmp       gradient24.bmp    or        square24.bmp"
  "exor.bmp     bands8.bmp        exor      rings32.bmp"
  "add.bmp      gradient24.bmp    add       rings32.bmp"
  "sub.bmp      gradient24.bmp    sub       :96"
  "mul.bmp      bands8.bmp        mul       :2"
  "div.bmp      gradient24.bmp    div       :3"
)
for line in "${calculations[@]}"; do
  read -r result words <<<"$line"
  # shellcheck disable=SC2086 # the words are split on purpose
  "$rastrel" "$out/$result" = $words >/dev/null
done
