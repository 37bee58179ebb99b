#!/usr/bin/env bash
# Makes the packages of the current commit twice, from two copies of its
# tree in two folders of different names, the second copy's files stamped
# later, and checks that both packagings give the same bytes:
#   .ci/repro-check.sh [deb] [zip]      (default: deb)
# deb is the Debian package (cpack -G DEB), zip the Windows release archive
# (the package target of a MinGW-w64 build, rastrel-VERSION-windows-x86_64.zip).
# Both take their time stamps from SOURCE_DATE_EPOCH, the commit's time.
# It also checks that the README each package holds links only to what the
# package puts beside it (tests/readme_links.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
say() { echo "repro-check: $*"; }
fail() { echo "repro-check: FAILED: $*" >&2; exit 1; }

kinds=("$@")
((${#kinds[@]})) || kinds=(deb)
commit=$(git rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH
jobs=${RASTREL_REPRO_JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# package KIND FOLDER: builds KIND from the commit's tree in FOLDER and
# prints the path of what it made.
package() {
  local kind=$1 dir=$2 made
  local -a config=(-DRASTREL_BUILD_TESTS=OFF -DRASTREL_WERROR=ON -DCMAKE_BUILD_TYPE=Release)
  [[ $kind == zip ]] && config+=(--toolchain "$dir/src/cmake/toolchains/mingw-w64-x86_64.cmake")
  cmake -S "$dir/src" -B "$dir/build" "${config[@]}" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log" >&2; fail "configure ($kind in $dir)"; }
  cmake --build "$dir/build" -j"$jobs" >"$dir/build.log" 2>&1 || { tail -50 "$dir/build.log" >&2; fail "build ($kind in $dir)"; }
  case $kind in
    deb) (cd "$dir/build" && cpack -G DEB) >"$dir/cpack.log" 2>&1 || { cat "$dir/cpack.log" >&2; fail "cpack ($dir)"; }
         made=("$dir"/build/rastrel_*.deb) ;;
    zip) cmake --build "$dir/build" --target package >"$dir/cpack.log" 2>&1 || { cat "$dir/cpack.log" >&2; fail "package ($dir)"; }
         made=("$dir"/build/rastrel-*-windows-*.zip) ;;
    *) fail "unknown kind '$kind' (deb or zip)" ;;
  esac
  ((${#made[@]} == 1)) && [[ -f ${made[0]} ]] || fail "no single $kind package in $dir/build"
  echo "${made[0]}"
}

# What differs, as far as the tools at hand tell.
explain() {
  local a=$1 b=$2
  if command -v diffoscope >/dev/null; then
    diffoscope "$a" "$b" | head -100 || true
    return
  fi
  case $a in
    *.deb) diff <(dpkg-deb -c "$a") <(dpkg-deb -c "$b") || true
           diff <(dpkg-deb -I "$a") <(dpkg-deb -I "$b") || true
           diff <(ar tv "$a") <(ar tv "$b") || true ;;
    *.zip) diff <(unzip -Zv "$a") <(unzip -Zv "$b") | head -60 || true ;;
  esac
}

for kind in "${kinds[@]}"; do
  one=$work/$kind/one
  two=$work/$kind/second-folder-with-a-longer-name
  mkdir -p "$one/src" "$two/src"
  git archive "$commit" | tar -x -C "$one/src"
  git archive "$commit" | tar -x -C "$two/src"
  # The second tree's files are as new as a fresh checkout's.
  find "$two/src" -exec touch {} +
  say "$kind: packaging in $one"
  a=$(package "$kind" "$one")
  sleep 1
  say "$kind: packaging in $two"
  b=$(package "$kind" "$two")
  [[ $(basename "$a") == "$(basename "$b")" ]] || fail "$kind: the names differ: $(basename "$a") $(basename "$b")"
  if ! cmp -s "$a" "$b"; then
    explain "$a" "$b"
    fail "$kind: two packagings of $commit differ: $(sha256sum "$a" "$b" | cut -c1-16 | tr '\n' ' ')"
  fi
  contents=$work/$kind/contents
  mkdir "$contents"
  case $kind in
    deb) dpkg-deb -x "$a" "$contents"
         readme_folder=$contents/usr/share/doc/rastrel ;;
    zip) (cd "$contents" && cmake -E tar xf "$a")
         readme_folder=$(echo "$contents"/rastrel-*) ;;
  esac
  bash tests/readme_links.sh "$readme_folder" || fail "$kind: the README links to what the package does not hold"
  say "ok: $(basename "$a") is the same bytes twice (sha256 $(sha256sum "$a" | cut -c1-16), SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
done
