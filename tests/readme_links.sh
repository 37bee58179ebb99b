#!/usr/bin/env bash
# Checks that an installed README points only at what is installed beside it:
# outside fenced code, every Markdown link goes to a file in its folder, to a
# heading of the page or to a web address, and no picture is shown.
#   tests/readme_links.sh FOLDER      (checks FOLDER/README.md)
# Run by tests/install_check.sh on an install, by .ci/deb-check.sh on the
# installed package and by .ci/repro-check.sh on the packages it makes.
set -euo pipefail
folder=$1
readme=$folder/README.md
fail() { echo "readme_links: $readme: $*" >&2; exit 1; }

[[ -f $readme ]] || fail "no such file"
prose=$(awk '/^```/ { fenced = !fenced; next } !fenced' "$readme")
pictures=$(grep -oE '!\[[^]]*\]\([^)]*\)|<img[^>]*>' <<<"$prose" || true)
[[ -z $pictures ]] || fail "shows pictures that are not there: $(tr '\n' ' ' <<<"$pictures")"
while read -r target; do
  [[ -n $target ]] || continue
  case $target in
    '#'* | *://* | mailto:*) continue ;;
  esac
  [[ -e $folder/${target%%#*} ]] || fail "links to $target, which is not beside it"
done < <(grep -oE '\]\([^)]*\)' <<<"$prose" | sed 's/^](//; s/)$//' || true)
