#!/usr/bin/env bash
# Replacements against the durable floor, timed in the same rounds.
#
#   bench/durable.sh DIR [RUNS] [SIDE]
#
# In a fresh directory under DIR (a disk file system; tmpfs shows what a
# sync costs where it is free) writes SIDE x SIDE pictures (default 8192)
# and runs, in turn, RUNS times each (default 11), printing medians:
#
#   write      bench/floor.cpp's write floor: a new file of the result's size
#   durable    the same, then fdatasync before the close (one thread)
#   replace    the durable floor onto a new name, renamed over an existing
#              copy of the first source, the directory synced: a durable
#              replacement, the release of the old file's cached pages
#              included
#   durable-fill, replace-fill
#              the same two with the file filled through mappings by N
#              threads (bench/floor.cpp's durable-fill:N, replace-fill:N)
#              instead of written by one, for N = 1, 2, 4, 8 and every CPU;
#              each floor is the best of their medians
#   new        rastrel onto a new file (nothing replaced, nothing synced)
#   in-place   rastrel a.bmp = a.bmp add :16 (replaced, synced)
#   onto       rastrel b.bmp = a.bmp add :16, b.bmp an existing file
#   linked     rastrel d.bmp = a.bmp add :16, d.bmp an existing file with a
#              second hard link: written in place, its old bytes kept first
#              (a clone on Btrfs and XFS, a copy elsewhere)
#
# for the jobs add :16 at 24 and 32 bits and add of two 24-bit pictures
# (in place: the first source is the destination), with the ratios new ÷
# write, in-place and onto ÷ durable, ÷ replace and ÷ replace-fill, and linked ÷ durable. Before every timed
# run the file system is synced (not timed), so that no run pays for the
# write-back of the one before. Default threads, no pinning.
# E2E_RASTREL names another rastrel to time. E2E_BASELINE names a second
# binary (an older build) whose three runs are timed in the same rounds,
# in turn with the others; its ratios follow on each line (b:...).
set -Eeuo pipefail
dir=${1:?usage: bench/durable.sh DIR [RUNS] [SIDE]}
runs=${2:-11}
side=${3:-8192}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${E2E_BUILD:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRASTREL_BUILD_BENCH=ON -DRASTREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j8 --target rastrel rastrel_floor rastrel_timed rastrel_make_picture >/dev/null
rastrel=${E2E_RASTREL:-$build/rastrel}
baseline=${E2E_BASELINE:-}
floor=$build/bench/rastrel_floor
timer=$build/bench/rastrel_timed
make=$build/bench/rastrel_make_picture

work=$(mktemp -d "$dir/rastrel-durable.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The median of the numbers on standard input, in milliseconds.
median_ms() { sort -n | awk '{v[NR] = $1} END {m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.0f", m * 1000}'; }
# One timed run: $1 the file its time is added to, the rest the command.
timed() {
  local into=$1
  shift
  sync -f .
  "$timer" report "$@" >/dev/null
  read -r seconds _ _ status <report
  ((status == 0)) || { echo "durable.sh: $* failed ($status)" >&2; exit 1; }
  echo "$seconds" >>"$into"
}

counts=()
for n in 1 2 4 8 "$(nproc)"; do [[ " ${counts[*]} " == *" $n "* ]] || counts+=("$n"); done
# The best median of the fill floors of every thread count: "ms/N".
best_fill() {
  local kind=$1 best= bestN= k m
  for k in "${counts[@]}"; do
    m=$(median_ms <"t.$kind$k")
    if [[ -z $best ]] || ((m < best)); then best=$m bestN=$k; fi
  done
  echo "$best/$bestN"
}

printf '%-10s %8s %8s %8s %9s %9s %8s %9s %8s %9s %7s %8s %8s %8s %8s %8s %8s %8s\n' job write_ms durab_ms repl_ms dfill_ms \
  rfill_ms new_ms inplace_ms onto_ms linked_ms new/wr inpl/dur onto/dur inpl/rep onto/rep inpl/rfl onto/rfl link/dur
for job in "24 add:16" "32 add:16" "24 add24"; do
  read -r bits what <<<"$job"
  "$make" src.bmp "$bits" "$side" "$side" 1
  [[ $what == add24 ]] && "$make" src2.bmp 24 "$side" "$side" 2
  if [[ $what == add24 ]]; then ope=(add src2.bmp); else ope=(add :16); fi
  rm -f t.*
  for ((i = 0; i < runs; ++i)); do
    rm -f out.bmp
    timed t.write "$floor" write out.bmp = src.bmp "${ope[@]}"
    rm -f out.bmp
    timed t.durable "$floor" durable out.bmp = src.bmp "${ope[@]}"
    cp src.bmp old.bmp
    timed t.replace "$floor" replace old.bmp = src.bmp "${ope[@]}"
    for k in "${counts[@]}"; do
      rm -f out.bmp
      timed "t.dfill$k" "$floor" "durable-fill:$k" out.bmp = src.bmp "${ope[@]}"
      cp src.bmp old.bmp
      timed "t.rfill$k" "$floor" "replace-fill:$k" old.bmp = src.bmp "${ope[@]}"
    done
    rm -f out.bmp
    timed t.new "$rastrel" out.bmp = src.bmp "${ope[@]}"
    # out.bmp now exists: the next run replaces it.
    timed t.onto "$rastrel" out.bmp = src.bmp "${ope[@]}"
    cp src.bmp a.bmp
    sync -f .
    timed t.inplace "$rastrel" a.bmp = a.bmp "${ope[@]}"
    rm -f d.bmp twin.bmp
    cp src.bmp d.bmp
    ln d.bmp twin.bmp
    timed t.linked "$rastrel" d.bmp = src.bmp "${ope[@]}"
    if [[ -n $baseline ]]; then
      rm -f out.bmp
      timed t.bnew "$baseline" out.bmp = src.bmp "${ope[@]}"
      timed t.bonto "$baseline" out.bmp = src.bmp "${ope[@]}"
      cp src.bmp a.bmp
      sync -f .
      timed t.binplace "$baseline" a.bmp = a.bmp "${ope[@]}"
      rm -f d.bmp twin.bmp
      cp src.bmp d.bmp
      ln d.bmp twin.bmp
      timed t.blinked "$baseline" d.bmp = src.bmp "${ope[@]}"
    fi
  done
  w=$(median_ms <t.write) d=$(median_ms <t.durable) r=$(median_ms <t.replace) n=$(median_ms <t.new)
  p=$(median_ms <t.inplace) o=$(median_ms <t.onto) l=$(median_ms <t.linked)
  df=$(best_fill dfill) rf=$(best_fill rfill)
  rfms=${rf%/*}
  row() {
    printf '%-10s %8s %8s %8s %9s %9s %8s %9s %8s %9s %7.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n' "$1" "$2" "$3" "$4" \
      "$5" "$6" "$7" "$8" "$9" "${10}" \
      "$(echo "$7 / $w" | bc -l)" "$(echo "$8 / $d" | bc -l)" "$(echo "$9 / $d" | bc -l)" \
      "$(echo "$8 / $r" | bc -l)" "$(echo "$9 / $r" | bc -l)" "$(echo "$8 / $rfms" | bc -l)" "$(echo "$9 / $rfms" | bc -l)" \
      "$(echo "${10} / $d" | bc -l)"
  }
  row "$bits:$what" "$w" "$d" "$r" "$df" "$rf" "$n" "$p" "$o" "$l"
  if [[ -n $baseline ]]; then
    row "  b:" "" "" "" "" "" "$(median_ms <t.bnew)" "$(median_ms <t.binplace)" "$(median_ms <t.bonto)" "$(median_ms <t.blinked)"
  fi
  rm -f src.bmp src2.bmp a.bmp out.bmp old.bmp d.bmp twin.bmp
done
