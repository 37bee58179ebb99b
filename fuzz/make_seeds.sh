#!/bin/sh
# Builds the seed corpora of the fuzz targets outside the repository.
#   fuzz/make_seeds.sh BMPSUITE_DIR LOAD_CORPUS_DIR CALC_CORPUS_DIR [ANY_CORPUS_DIR]
# The load corpus is every file of fuzz/seeds and of the suite's g, q and b
# folders (a missing suite is skipped); the --any-bmp corpus the same files
# and those of fuzz/seeds_any. The calc corpus puts the 12-byte
# prefix of fuzz_calc (operator, form, NUMBER, first length, band size,
# threads) in front of each of them: once in the NUMBER form or not form,
# once in the image form with the file as both sources.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
suite=$1
load=$2
calc=$3
any=${4:-}
mkdir -p "$load" "$calc"

# Four bytes of $1, little-endian.
le32() {
    v=$1
    # shellcheck disable=SC2059
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)))"
}
byte() {
    # shellcheck disable=SC2059
    printf "$(printf '\\%03o' "$1")"
}
prefix() {  # operator byte, form byte, NUMBER, first length, band byte, threads byte
    byte "$1"
    byte "$2"
    le32 "$3"
    le32 "$4"
    byte "$5"
    byte "$6"
}

set -- "$here"/seeds/*.bmp
for folder in g q b; do
    if [ -d "$suite/$folder" ]; then
        set -- "$@" "$suite/$folder"/*.bmp
    fi
done

n=0
for file in "$@"; do
    name=$(basename "$(dirname "$file")")_$(basename "$file")
    cp "$file" "$load/$name"
    size=$(wc -c < "$file")
    op=$((n % 11))
    numbers="16 0x00808080 4294967295 0 0x80000000"
    number=$(echo "$numbers" | cut -d' ' -f$((n % 5 + 1)))
    band=$((n * 7 % 64))
    threads=$((n % 4))
    { prefix "$op" $((n % 2 == 0 ? 2 : 0)) $((number)) 0 "$band" "$threads"; cat "$file"; } > "$calc/num_$name"
    { prefix $(((op + 5) % 11)) 1 $((number)) "$size" $(((band + 31) % 64)) $(((threads + 1) % 4))
      cat "$file" "$file"; } > "$calc/img_$name"
    n=$((n + 1))
done
if [ -n "$any" ]; then
    mkdir -p "$any"
    for file in "$@" "$here"/seeds_any/*.bmp; do
        cp "$file" "$any/$(basename "$(dirname "$file")")_$(basename "$file")"
    done
    echo "seeds: $(ls "$any" | wc -l) files into $any"
fi
echo "seeds: $n files into $load and $calc"
