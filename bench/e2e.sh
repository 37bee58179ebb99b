#!/usr/bin/env bash
# End-to-end timing of rastrel against three floors measured in the same run.
#
#   bench/e2e.sh [RUNS] [SIDE] [SMALL]
#
# RUNS   timed runs of every program per row (default 11); medians are shown
# SIDE   the side of the large pictures (default 8192)
# SMALL  the side of the small pictures (default 1024; 0 leaves them out)
#
# Builds rastrel and the bench programs (Release, in build-bench/ beside
# this script's project). In each place (E2E_PLACES, default "/dev/shm
# /var/tmp": memory and the disk filesystem) it writes SIDE x SIDE and
# SMALL x SMALL pictures into a fresh directory, and for every job and
# every pinning (E2E_PINS, default "all 0 0,1": unpinned, `taskset -c 0`,
# `taskset -c 0,1`) runs these programs in turn RUNS times:
#
#   write    bench/floor.cpp's write floor: reads only the first source's
#            54-byte header, writes a file of the result's size (54 + 4 x
#            width x height bytes) from a reused 1 MiB buffer
#   stream   the stream floor: also reads every source once, start to end,
#            through a reused 1 MiB buffer, interleaved with the writing
#            as a streaming run is (each source read up to the same fraction
#            of its size before each 1 MiB of the result)
#   fill:N   the fill floor's parts: the file's room made as the program
#            makes it, then N threads filling 2 MiB windows of it through
#            mappings, no pixel work, for N = 1, 2, 4, 8 and every CPU
#            (nproc); the fill floor is the best of their medians
#   rastrel  the calculation itself
#
# Every run writes out.bmp afresh (removed before it) in the same place as
# the sources. Per row it prints the median wall times (fill_ms the fill
# floor, with the N that gave it), rastrel ÷ each
# floor, the threads rastrel uses (as the program itself says it, asked
# with --explain under the same pinning; and, where strace is installed,
# the count seen in one extra run: 1 + the threads it started), rastrel's
# median CPU time (user + system), its peak
# RSS (the largest of the runs, wait4's ru_maxrss as `/usr/bin/time -f %M`
# shows it) and the spread of its times (interquartile range ÷ median).
#
# Then, in /dev/shm only: a 24-bit add at E2E_BIG x E2E_BIG (default 16384,
# 768 MiB a source; 0 leaves it out), whose RSS must be that of SIDE, and
# an E2E_HUGE x E2E_HUGE 1-bit source (default 33000, 136 MB; 0 leaves it
# out) that rastrel refuses as too large for a BMP header: its time, RSS
# and message. These take at most 5 runs.
#
# Jobs: add of two 24-bit pictures, bottom-up and top-down (read backwards);
# add :16 at 24, 32, 8 and 1 bits; not at 24; cmp of two 32-bit pictures.
# E2E_JOBS="name ..." keeps only the jobs named (see the job lines below).
# E2E_RASTREL names another rastrel binary to time (the thread column is
# then its own --explain's, "?" where it says none). E2E_BASELINE names a second
# binary (an older build, say) that is timed in the same rounds, in turn
# with the others; each line then also gives its median and its ratios to
# the write and fill floors (base_ms, b÷write, b÷fill), so that both come from the same
# conditions.
#
# Last in each place, a tiny picture (E2E_TINY x E2E_TINY, default 64; 0
# leaves it out): rastrel's add of two 24-bit pictures and its add :16 of a
# 32-bit one against `cp` of a file of the result's size (the 32-bit
# source), RUNS runs each in turn: the start and end of a run against the
# smallest cost of writing its file. Every picture and result is
# removed when the script ends; a place holds at most the pictures of one
# size at a time (1.4 GiB at 8192²).
set -Eeuo pipefail
trap 'echo "e2e.sh: line $LINENO failed: $BASH_COMMAND" >&2' ERR

runs=${1:-11}
side=${2:-8192}
small=${3:-1024}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${E2E_BUILD:-$root/build-bench}
read -r -a pins <<<"${E2E_PINS:-all 0 0,1}"
read -r -a places <<<"${E2E_PLACES:-/dev/shm /var/tmp}"
big=${E2E_BIG:-16384}
tiny=${E2E_TINY:-64}
baseline=${E2E_BASELINE:-}
huge=${E2E_HUGE:-33000}
read -r -a onlyJobs <<<"${E2E_JOBS:-}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRASTREL_BUILD_BENCH=ON -DRASTREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target rastrel rastrel_floor rastrel_timed rastrel_make_picture >/dev/null

rastrel=${E2E_RASTREL:-$build/rastrel}
floor=$build/bench/rastrel_floor
timer=$build/bench/rastrel_timed
make=$build/bench/rastrel_make_picture

pinned() {  # pinned PIN COMMAND...: runs COMMAND under the pinning
    local pin=$1
    shift
    if [[ $pin == all ]]; then "$@"; else taskset -c "$pin" "$@"; fi
}

# The threads rastrel says it would use (the line "The result would be
# made on N threads." of --explain), or "?" where it says none. Asked with
# no out.bmp, as every timed run starts: over an old file on a disk the
# way, and so the count, is a replacement's.
threadsSaid() {  # threadsSaid PIN ARGS...
    local pin=$1 said
    shift
    rm -f "$work/out.bmp"
    said=$(pinned "$pin" "$rastrel" --explain "$@" 2>/dev/null |
        sed -n 's/^The result would be made on \([0-9][0-9]*\) threads\{0,1\}\.$/\1/p' || true)
    echo "${said:-?}"
}

# Threads seen in one run: 1 + the threads it started (clone calls that
# gave a thread id), or "-" without strace.
threadsSeen() {  # threadsSeen PIN COMMAND...
    local pin=$1
    shift
    if ! command -v strace >/dev/null; then echo -; return; fi
    rm -f "$work/out.bmp"
    pinned "$pin" strace -f -qq -e trace=clone,clone3 -o "$work/strace" "$@" >/dev/null 2>&1 || true
    echo $(( 1 + $(grep -cE 'clone3?(\(| resumed>).*= [1-9][0-9]*$' "$work/strace" || true) ))
}

# One timed run: prints "seconds maxRssKiB cpuSeconds status"; the result
# file is removed before the run, so every run creates its file afresh.
timed() {  # timed PIN COMMAND...
    local pin=$1
    shift
    rm -f "$work/out.bmp"
    local status=0
    pinned "$pin" "$timer" "$work/report" "$@" >/dev/null 2>"$work/err" || status=$?
    if [[ ! -s $work/report ]]; then echo "0 0 0 127"; return; fi
    cat "$work/report"
    rm -f "$work/report"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The interquartile range over the median, in per cent.
spread() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    lo = v[int((NR + 3) / 4)]; hi = v[NR + 1 - int((NR + 3) / 4)]; printf "%.0f", (m > 0 ? 100 * (hi - lo) / m : 0) }'; }

wanted() {
    ((${#onlyJobs[@]} == 0)) && return 0
    local j
    for j in "${onlyJobs[@]}"; do [[ $j == "$1" ]] && return 0; done
    return 1
}

# The thread counts of the fill floor: 1, 2, 4, 8 and every CPU, each once.
fillCounts=()
for n in 1 2 4 8 "$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)"; do
    [[ " ${fillCounts[*]} " == *" $n "* ]] || fillCounts+=("$n")
done

if [[ -n $baseline ]]; then
    printf '%-9s %6s %-11s %-6s %9s %9s %9s %10s %7s %7s %7s %7s %8s %8s %5s %8s %7s %8s\n' \
        place side job pin write_ms stream_ms fill_ms rastrel_ms ÷write ÷stream ÷fill threads cpu_ms rss_MiB iqr% \
        base_ms b÷write b÷fill
else
    printf '%-9s %6s %-11s %-6s %9s %9s %9s %10s %7s %7s %7s %7s %8s %8s %5s\n' \
        place side job pin write_ms stream_ms fill_ms rastrel_ms ÷write ÷stream ÷fill threads cpu_ms rss_MiB iqr%
fi
# row PLACE SIDE NAME PIN N ARGS...: one line of the table, N runs each.
row() {
    local place=$1 rowSide=$2 name=$3 pin=$4 n=$5
    shift 5
    local w=() s=() r=() c=() rss=() b=() t m cpu st i k
    local -A f=()
    # Every program of a round, turned by one place from round to round,
    # so that none always follows another.
    local progs=(write stream)
    for k in "${fillCounts[@]}"; do progs+=("fill:$k"); done
    progs+=(rastrel)
    [[ -n $baseline ]] && progs+=(base)
    for ((i = 0; i < n; ++i)); do
        local order=() j
        for ((j = 0; j < ${#progs[@]}; ++j)); do order+=("${progs[(i + j) % ${#progs[@]}]}"); done
        local prog
        for prog in "${order[@]}"; do
            case $prog in
                write) read -r t m cpu st < <(timed "$pin" "$floor" write "$work/out.bmp" = "$@"); w+=("$t") ;;
                stream) read -r t m cpu st < <(timed "$pin" "$floor" stream "$work/out.bmp" = "$@"); s+=("$t") ;;
                fill:*) read -r t m cpu st < <(timed "$pin" "$floor" "$prog" "$work/out.bmp" = "$@"); f[$prog]+="$t " ;;
                rastrel)
                    read -r t m cpu st < <(timed "$pin" "$rastrel" "$work/out.bmp" = "$@")
                    if [[ $st != 0 ]]; then
                        printf '%-9s %6s %-11s %-6s rastrel FAILED (%s: %s)\n' "$place" "$rowSide" "$name" "$pin" \
                            "$st" "$(head -c 80 "$work/err" | tr '\n' ' ')"
                        return
                    fi
                    r+=("$t"); c+=("$cpu"); rss+=("$m") ;;
                base) read -r t m cpu st < <(timed "$pin" "$baseline" "$work/out.bmp" = "$@"); b+=("$t") ;;
            esac
        done
    done
    local wm sm fm fn rmed cm mm iq threads seen
    wm=$(printf '%s\n' "${w[@]}" | median)
    sm=$(printf '%s\n' "${s[@]}" | median)
    # The fill floor: the best median of the thread counts.
    fm= fn=
    for k in "${fillCounts[@]}"; do
        local km
        km=$(printf '%s\n' ${f[fill:$k]} | median)
        if [[ -z $fm ]] || awk -v a="$km" -v b="$fm" 'BEGIN { exit !(a < b) }'; then fm=$km fn=$k; fi
    done
    rmed=$(printf '%s\n' "${r[@]}" | median)
    cm=$(printf '%s\n' "${c[@]}" | median)
    mm=$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)
    iq=$(printf '%s\n' "${r[@]}" | spread)
    threads=$(threadsSaid "$pin" "$work/out.bmp" = "$@")
    seen=$(threadsSeen "$pin" "$rastrel" "$work/out.bmp" = "$@")
    local bm=
    if [[ -n $baseline ]]; then bm=$(printf '%s\n' "${b[@]}" | median); fi
    awk -v p="$place" -v z="$rowSide" -v n="$name" -v q="$pin" -v w="$wm" -v s="$sm" -v f="$fm" -v fn="$fn" \
        -v r="$rmed" -v c="$cm" -v m="$mm" -v t="$threads/$seen" -v iq="$iq" -v b="$bm" 'BEGIN {
        printf "%-9s %6s %-11s %-6s %9.1f %9.1f %6.1f/%-2s %10.1f %7.2f %7.2f %7.2f %7s %8.1f %8.1f %5s",
            p, z, n, q, w * 1000, s * 1000, f * 1000, fn, r * 1000, r / w, r / s, r / f, t, c * 1000, m / 1024, iq
        if (b != "") printf " %8.1f %7.2f %8.2f", b * 1000, b / w, b / f
        printf "\n" }'
}

runJobs() {  # runJobs PLACE SIDE N: every job of one size, every pinning
    local place=$1 sz=$2 n=$3 pin
    local d=$work
    "$make" "$d/a24.bmp" 24 "$sz" "$sz" 1
    "$make" "$d/b24.bmp" 24 "$sz" "$sz" 2
    "$make" "$d/t24.bmp" 24 "$sz" "-$sz" 3
    "$make" "$d/u24.bmp" 24 "$sz" "-$sz" 4
    "$make" "$d/a32.bmp" 32 "$sz" "$sz" 5
    "$make" "$d/b32.bmp" 32 "$sz" "$sz" 6
    "$make" "$d/a8.bmp" 8 "$sz" "$sz" 7
    "$make" "$d/a1.bmp" 1 "$sz" "$sz" 8
    local jobLine
    local -a jobLines=(
        "add24     a24.bmp add b24.bmp"
        "add24td   t24.bmp add u24.bmp"
        "add:16@24 a24.bmp add :16"
        "add:16@32 a32.bmp add :16"
        "add:16@8  a8.bmp add :16"
        "add:16@1  a1.bmp add :16"
        "not24     not a24.bmp"
        "cmp32     a32.bmp cmp b32.bmp"
    )
    for jobLine in "${jobLines[@]}"; do
        local words
        read -r -a words <<<"$jobLine"
        wanted "${words[0]}" || continue
        local args=() word
        for word in "${words[@]:1}"; do
            if [[ $word == *.bmp ]]; then args+=("$d/$word"); else args+=("$word"); fi
        done
        for pin in "${pins[@]}"; do
            row "$place" "$sz" "${words[0]}" "$pin" "$n" "${args[@]}"
        done
    done
    rm -f "$d"/*.bmp
}

# tinyRows PLACE N: rastrel on TINY x TINY pictures against cp of a file of
# the result's size, in turn.
tinyRows() {
    local place=$1 n=$2 d=$work i t m cpu st name
    "$make" "$d/a24.bmp" 24 "$tiny" "$tiny" 1
    "$make" "$d/b24.bmp" 24 "$tiny" "$tiny" 2
    "$make" "$d/a32.bmp" 32 "$tiny" "$tiny" 5
    for name in add24 add:16@32; do
        local args=("$d/a24.bmp" add "$d/b24.bmp")
        [[ $name == add:16@32 ]] && args=("$d/a32.bmp" add :16)
        local cps=() rs=() bs=()
        for ((i = 0; i < n; ++i)); do
            read -r t m cpu st < <(timed all cp "$d/a32.bmp" "$work/out.bmp"); cps+=("$t")
            read -r t m cpu st < <(timed all "$rastrel" "$work/out.bmp" = "${args[@]}"); rs+=("$t")
            if [[ -n $baseline ]]; then
                read -r t m cpu st < <(timed all "$baseline" "$work/out.bmp" = "${args[@]}"); bs+=("$t")
            fi
        done
        local cm rm bm=
        cm=$(printf '%s\n' "${cps[@]}" | median)
        rm=$(printf '%s\n' "${rs[@]}" | median)
        if [[ -n $baseline ]]; then bm=$(printf '%s\n' "${bs[@]}" | median); fi
        awk -v p="$place" -v z="$tiny" -v n="$name" -v c="$cm" -v r="$rm" -v b="$bm" 'BEGIN {
            printf "%-9s %6s %-11s cp of the result size %.2f ms, rastrel %.2f ms, ÷cp %.2f", p, z, n, c * 1000, r * 1000, r / c
            if (b != "") printf "; base %.2f ms, ÷cp %.2f", b * 1000, b / c
            printf "\n" }'
    done
    rm -f "$d"/*.bmp
}

work=
cleanup() { if [[ -n $work ]]; then rm -rf "$work"; fi; }
trap cleanup EXIT

for base in "${places[@]}"; do
    work=$(mktemp -d "$base/rastrel-e2e.XXXXXX")
    place=$(df --output=fstype "$base" | tail -1)
    runJobs "$place" "$side" "$runs"
    if ((small > 0)); then runJobs "$place" "$small" "$runs"; fi
    if ((tiny > 0)); then tinyRows "$place" "$runs"; fi
    rm -rf "$work"
    work=
done

fewRuns=$((runs < 5 ? runs : 5))
work=$(mktemp -d /dev/shm/rastrel-e2e.XXXXXX)
if ((big > 0)); then
    "$make" "$work/a24.bmp" 24 "$big" "$big" 1
    "$make" "$work/b24.bmp" 24 "$big" "$big" 2
    for pin in "${pins[@]}"; do
        row tmpfs "$big" add24 "$pin" "$fewRuns" "$work/a24.bmp" add "$work/b24.bmp"
    done
    rm -f "$work"/*.bmp
fi
if ((huge > 0)); then
    "$make" "$work/h1.bmp" 1 "$huge" "$huge" 9
    ts=() rs=()
    for ((i = 0; i < fewRuns; ++i)); do
        read -r t m cpu st < <(timed all "$rastrel" "$work/out.bmp" = "$work/h1.bmp" add :16)
        ts+=("$t")
        rs+=("$m")
    done
    awk -v z="$huge" -v t="$(printf '%s\n' "${ts[@]}" | median)" -v m="$(printf '%s\n' "${rs[@]}" | sort -n | tail -1)" \
        -v st="$st" -v e="$(head -c 100 "$work/err" | tr '\n' ' ' | sed "s|$work/||g")" \
        'BEGIN { printf "tmpfs %d² 1-bit add :16 (refused): %.1f ms, %.1f MiB, status %d, \"%s\"\n", z, t * 1000, m / 1024, st, e }'
    rm -f "$work"/*.bmp
fi
echo "nproc $(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc);" \
    "THP $(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo n/a)"
