#!/usr/bin/env bash
# Installs this build into a fresh prefix, checks what lands where and that
# it works from there, then uninstalls it and checks that nothing is left.
#   install_check.sh BUILD_DIR SOURCE_DIR VERSION
# RASTREL_EMULATOR, when set, is the command that runs a cross-built program.
set -euo pipefail
build=$1 source=$2 version=$3
read -r -a emulator <<<"${RASTREL_EMULATOR:-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install_check: $*" >&2; exit 1; }

# The component's own manifest keeps the build's install_manifest.txt (that
# of a real install) as it is.
cmake --install "$build" --prefix "$prefix" --component Unspecified >/dev/null
manifest=$build/install_manifest_Unspecified.txt

expected="bin/rastrel
share/bash-completion/completions/rastrel
share/doc/rastrel/LICENSE
share/doc/rastrel/README.md
share/man/man1/rastrel.1"
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[[ $actual == "$expected" ]] || fail "installed files differ:"$'\n'"$actual"

[[ -x $prefix/bin/rastrel ]] || fail "bin/rastrel is not executable"
[[ $("${emulator[@]}" "$prefix/bin/rastrel" --version) == "rastrel $version" ]] || fail "the installed program's version"
cmp -s "$prefix/share/bash-completion/completions/rastrel" "$source/completion/rastrel.bash" ||
  fail "the completion file differs from completion/rastrel.bash"
cmp -s "$prefix/share/doc/rastrel/LICENSE" "$source/LICENSE" || fail "LICENSE differs"
# The README installed is the sources' one, rewritten to point only at what
# is beside it (cmake/installed_readme.cmake, checked on its own below).
cmake -DIN="$source/README.md" -DOUT="$work/README.md" -P "$source/cmake/installed_readme.cmake"
cmp -s "$prefix/share/doc/rastrel/README.md" "$work/README.md" ||
  fail "README.md is not the sources' README as cmake/installed_readme.cmake rewrites it"
bash "$source/tests/readme_links.sh" "$prefix/share/doc/rastrel" || fail "the installed README links to what is not there"
# The sources' README itself would not do: the check sees its pictures and links.
mkdir "$work/as-it-is"
cp "$source/README.md" "$source/LICENSE" "$work/as-it-is/"
! bash "$source/tests/readme_links.sh" "$work/as-it-is" 2>/dev/null ||
  fail "the link check passes the sources' README, pictures, docs/ links and all"
grep -q "^\.TH RASTREL 1 .*\"rastrel $version\"" "$prefix/share/man/man1/rastrel.1" ||
  fail "the man page does not show version $version"
if command -v man >/dev/null; then
  page=$(MANPATH=$prefix/share/man MANWIDTH=80 man -P cat rastrel 2>/dev/null)
  [[ $page == *"rastrel - arithmetic on BMP pictures"* ]] || fail "man does not find the installed page"
fi

# A real calculation with the installed program.
cd "$work"
"${emulator[@]}" "$prefix/bin/rastrel" out.bmp = not "$source/examples/square24.bmp" >/dev/null
[[ $(head -c 2 out.bmp) == BM ]] || fail "no result from the installed program"

# The rewriting, case by case: the note after the title, a left-out block,
# a comment line, the links that stay (LICENSE, a web address, a heading of
# the page), the links and pictures that become text, fenced code as it is,
# and the semicolons and brackets of the text kept.
mkdir "$work/rewrite"
cat >"$work/rewrite/in.md" <<'EOF'
# Title

Intro; with [[ brackets ]] and a semicolon.
<!-- left out of the installed README, which has no pictures beside it -->
| ![a](gallery/a.bmp) |
<!-- end of what the installed README leaves out -->
<!-- example: build -->
See [docs/a.md](docs/a.md), [docs/a.md](docs/a.md#part) and [the page](man/x.1.in); [LICENSE](LICENSE).
A [site](https://example.org/x) and [a heading](#get-it); ![shown](p.bmp) alone.
```sh
echo "[kept](as/is)"; true
<!-- kept too -->
```
EOF
cat >"$work/rewrite/expected.md" <<'EOF'
# Title

This is the README of Rastrel's sources, as installed with the program. The manual page is
`man rastrel` (`rastrel.txt` in the Windows archive); the other files it names (`docs/`,
`CONTRIBUTING.md` and the like) are in the sources.

Intro; with [[ brackets ]] and a semicolon.
See `docs/a.md`, `docs/a.md` and the page; [LICENSE](LICENSE).
A [site](https://example.org/x) and [a heading](#get-it); shown alone.
```sh
echo "[kept](as/is)"; true
<!-- kept too -->
```
EOF
cmake -DIN="$work/rewrite/in.md" -DOUT="$work/rewrite/out.md" -P "$source/cmake/installed_readme.cmake"
diff "$work/rewrite/expected.md" "$work/rewrite/out.md" >&2 || fail "the README's rewriting differs (above)"
# A left-out block without its end line would leave out the rest: refused.
head -n 5 "$work/rewrite/in.md" >"$work/rewrite/open.md"
! cmake -DIN="$work/rewrite/open.md" -DOUT="$work/rewrite/open-out.md" -P "$source/cmake/installed_readme.cmake" \
  >/dev/null 2>&1 || fail "a left-out block without its end line was taken"

# Everything under the prefix was made by the install, so the uninstall
# leaves it empty.
uninstall() { cmake -DMANIFEST="$manifest" -P "$source/cmake/uninstall.cmake" >/dev/null; rm -f "$manifest"; }
uninstall
left=$(cd "$prefix" && find . -mindepth 1)
[[ -z $left ]] || fail "left after uninstall:"$'\n'"$left"

# Directories that were there before the install stay, with what they held.
prefix=$work/existing
mkdir -p "$prefix/bin" "$prefix/share/doc/other"
touch "$prefix/share/doc/other/file"
cmake --install "$build" --prefix "$prefix" --component Unspecified >/dev/null
cmake --install "$build" --prefix "$prefix" --component Unspecified >/dev/null  # again, over itself
uninstall
left=$(cd "$prefix" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[[ $left == "./bin ./share ./share/doc ./share/doc/other ./share/doc/other/file " ]] ||
  fail "after uninstall from a prefix in use: $left"

# A staged install: with DESTDIR everything lands under it, and the
# uninstall with the same DESTDIR removes it all there. The manifest names
# the bare paths, where decoys stand in for another install: they survive.
prefix=$work/bare
stage=$work/stage
while read -r f; do
  mkdir -p "$(dirname "$prefix/$f")"
  echo decoy >"$prefix/$f"
done <<<"$expected"
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" --component Unspecified >/dev/null
actual=$(cd "$stage$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[[ $actual == "$expected" ]] || fail "files staged under DESTDIR differ:"$'\n'"$actual"
DESTDIR=$stage uninstall
left=$(cd "$stage" && find . -mindepth 1)
[[ -z $left ]] || fail "left under DESTDIR after uninstall:"$'\n'"$left"
while read -r f; do
  [[ $(cat "$prefix/$f") == decoy ]] || fail "the DESTDIR install or uninstall touched $prefix/$f"
done <<<"$expected"
echo "install_check: ok"
