#!/usr/bin/env bash
# End-to-end timing of rastrel against the floor of a run.
#
#   bench/e2e.sh [RUNS] [SIDE]
#
# Builds rastrel and the bench programs (Release, in build-bench/ beside
# this script's project), writes SIDE x SIDE pictures (default 8192) at 24,
# 32 and 8 bits into a fresh directory under /dev/shm (or $E2E_DIR), and
# for every job runs the floor (bench/floor.cpp: the same reads and a write
# of the result's size, no pixel work) and rastrel alternately RUNS times
# (default 11). Prints per job the median wall time of each, their ratio,
# and rastrel's peak memory beside the budget of the design (the largest
# file buffer plus the three images, or two in a one-source job, + 8 MiB).
# E2E_RASTREL names another rastrel binary to time (an older build, say).
set -euo pipefail

runs=${1:-11}
side=${2:-8192}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${E2E_BUILD:-$root/build-bench}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRASTREL_BUILD_BENCH=ON -DRASTREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target rastrel rastrel_floor rastrel_make_picture >/dev/null

rastrel=${E2E_RASTREL:-$build/rastrel}
base=${E2E_DIR:-/dev/shm}
work=$(mktemp -d "$base/rastrel-e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT

for bits in 24 32 8; do
    "$build/bench/rastrel_make_picture" "$work/a$bits.bmp" "$bits" "$side" "$side" 1
done
"$build/bench/rastrel_make_picture" "$work/b24.bmp" 24 "$side" "$side" 2

pin=()
if command -v taskset >/dev/null; then pin=(taskset -c 1); fi

# One timed run: prints "seconds maxRssKiB"; the result file is removed
# before the run, so every run creates its file afresh.
timed() {
    rm -f "$work/out.bmp"
    local t0=$EPOCHREALTIME
    local status=0
    "${pin[@]}" /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>"$work/err" || status=$?
    local t1=$EPOCHREALTIME
    if [[ $status != 0 ]]; then
        echo "FAILED($status: $(head -c 60 "$work/err" | tr '\n' ' ')) 0"
        return
    fi
    echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }') $(tail -1 "$work/rss")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

fileKiB() { echo $(( $(stat -c %s "$1") / 1024 )); }

printf '%-28s %10s %10s %7s %11s %11s\n' job floor_ms rastrel_ms ratio maxrss_MiB budget_MiB
job() {
    local name=$1 images=$2 largest=$3
    shift 3
    local f=() r=() rss=()
    for ((i = 0; i < runs; ++i)); do
        read -r t m < <(timed "$build/bench/rastrel_floor" "$work/out.bmp" = "$@")
        f+=("$t")
        read -r t m < <(timed "$rastrel" "$work/out.bmp" = "$@")
        if [[ $t == FAILED* ]]; then
            printf '%-28s rastrel %s %s\n' "$name" "$t" "$m"
            return
        fi
        r+=("$t")
        rss+=("$m")
    done
    local fm rm mm
    fm=$(printf '%s\n' "${f[@]}" | median)
    rm=$(printf '%s\n' "${r[@]}" | median)
    mm=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)
    local budget=$(( largest + images * side * side * 4 / 1024 + images * side * 8 / 1024 + 8 * 1024 ))
    awk -v n="$name" -v f="$fm" -v r="$rm" -v m="$mm" -v b="$budget" \
        'BEGIN { printf "%-28s %10.1f %10.1f %7.2f %11.1f %11.1f\n", n, f * 1000, r * 1000, r / f, m / 1024, b / 1024 }'
}

job "24-bit add image" 3 "$(fileKiB "$work/a24.bmp")" "$work/a24.bmp" add "$work/b24.bmp"
job "24-bit add :16" 2 "$(fileKiB "$work/a24.bmp")" "$work/a24.bmp" add :16
job "32-bit add :16" 2 "$(fileKiB "$work/a32.bmp")" "$work/a32.bmp" add :16
job "8-bit add :16" 2 "$(fileKiB "$work/a8.bmp")" "$work/a8.bmp" add :16
job "24-bit not" 2 "$(fileKiB "$work/a24.bmp")" not "$work/a24.bmp"
job "32-bit cmp image" 3 "$(fileKiB "$work/a32.bmp")" "$work/a32.bmp" cmp "$work/a32.bmp"
echo "THP: $(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo n/a)"
