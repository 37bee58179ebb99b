#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian (no error and no warning
# at its default level), installs it with dpkg -i, runs rastrel from PATH on
# an example picture, purges it again and checks that nothing is left.
# A trap purges the package on every way out, so a failed run leaves nothing
# installed. Needs root, dpkg and lintian; no network.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
say() { echo "deb-check: $*"; }
fail() { echo "deb-check: FAILED: $*" >&2; exit 1; }

[[ $(id -u) == 0 ]] || fail "must run as root (dpkg -i)"
command -v lintian >/dev/null || fail "lintian is not installed (apt-get install lintian)"
# Never replace or purge a rastrel that someone installed before this run.
if dpkg -s rastrel >/dev/null 2>&1; then
  fail "a rastrel package is already known to dpkg; purge it first (dpkg --purge rastrel)"
fi

work=$(mktemp -d)
installed=0
cleanup() {
  local status=$?
  if ((installed)) && dpkg -s rastrel >/dev/null 2>&1; then
    say "purging rastrel after a failure"
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin dpkg --purge rastrel >/dev/null ||
      echo "deb-check: the purge FAILED too: rastrel is still installed" >&2
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

say "building the package"
cmake -S "$src" -B "$work/build" -DRASTREL_BUILD_TESTS=OFF -DRASTREL_WERROR=ON >/dev/null
cmake --build "$work/build" -j"$(nproc)" >/dev/null
(cd "$work/build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/build/rastrel_*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || fail "cpack made no single rastrel_*.deb"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
[[ $(dpkg-deb -f "$deb" Package) == rastrel ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Section) == graphics ]] || fail "section"
[[ -n $(dpkg-deb -f "$deb" Depends) ]] || fail "no Depends field"
say "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"

# As Debian's own packages are checked. Its tags at the default level are
# errors and warnings; the run prints them, and any of them fails it.
say "lintian"
lintian --fail-on error,warning "$deb" || fail "lintian finds errors or warnings in the package (above)"

# The package's files (not its directories), as absolute paths.
mapfile -t files < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|')
for f in /usr/bin/rastrel /usr/share/man/man1/rastrel.1.gz /usr/share/bash-completion/completions/rastrel \
         /usr/share/doc/rastrel/README.md /usr/share/doc/rastrel/LICENSE /usr/share/doc/rastrel/copyright \
         /usr/share/doc/rastrel/changelog.gz; do
  printf '%s\n' "${files[@]}" | grep -qx "$f" || fail "the package lacks $f"
done
for f in "${files[@]}"; do
  [[ ! -e $f ]] || fail "$f exists before the install; it would be overwritten"
done

say "installing"
installed=1
dpkg -i "$deb" >/dev/null
dpkg -s rastrel | grep -qx 'Status: install ok installed' || fail "dpkg does not list rastrel as installed"

# Run it the way a user does: by name, from PATH, with only the system's
# own directories on it, so a copy elsewhere cannot stand in for it.
userPath=/usr/bin:/bin
[[ $(PATH=$userPath command -v rastrel) == /usr/bin/rastrel ]] || fail "rastrel is not /usr/bin/rastrel on PATH"
[[ $(PATH=$userPath rastrel --version) == "rastrel $version" ]] || fail "rastrel --version"
mkdir "$work/run"
(cd "$work/run" && PATH=$userPath rastrel out.bmp = "$src/examples/gradient24.bmp" cmp "$src/examples/rings32.bmp" \
  >echo.txt)
"$work/build/rastrel" "$work/run/expected.bmp" = "$src/examples/gradient24.bmp" cmp "$src/examples/rings32.bmp" \
  >/dev/null
cmp -s "$work/run/out.bmp" "$work/run/expected.bmp" || fail "the installed rastrel computed another result"
grep -q "' \\$ '" "$work/run/echo.txt" || fail "no echo line from the installed rastrel"
if command -v man >/dev/null; then
  [[ $(man -w rastrel) == /usr/share/man/man1/rastrel.1.gz ]] || fail "man does not find rastrel(1)"
fi
gzip -dc /usr/share/man/man1/rastrel.1.gz | cmp -s - "$work/build/man/rastrel.1" ||
  fail "the installed man page is not the build's"
[[ $(gzip -dc /usr/share/doc/rastrel/changelog.gz | head -n 1) == "rastrel ($version) "* ]] ||
  fail "the changelog's first entry is not of version $version"
bash "$src/tests/readme_links.sh" /usr/share/doc/rastrel || fail "the installed README links to what is not there"

say "purging"
dpkg --purge rastrel >/dev/null
installed=0
! dpkg -s rastrel >/dev/null 2>&1 || fail "dpkg still knows rastrel after the purge"
for f in "${files[@]}"; do
  [[ ! -e $f && ! -L $f ]] || fail "$f is left after the purge"
done
[[ ! -e /usr/share/doc/rastrel ]] || fail "/usr/share/doc/rastrel is left after the purge"
say "ok: rastrel $version built, installed, run from PATH and purged"
