#!/bin/sh
# Runs a Windows program under Wine, for ctest and for listing the tests:
#   wine-run.sh PREFIX WINE WINESERVER PROGRAM [ARGUMENTS...]
# PREFIX is the Wine prefix (made on first use). Before the program, a
# persistent wineserver is started with its descriptors on /dev/null, and
# for a new server one "cmd /c exit" starts Wine's helper processes
# (services, explorer, ...) the same way. Else the first program would start
# them, they would inherit its standard output and error, and ctest would
# wait for those pipes to close long after the test ended.
# WINEDEBUG=-all keeps Wine's own messages out of the program's standard
# error; Mono and Gecko are never asked for.
set -eu
prefix=$1 wine=$2 wineserver=$3
shift 3
WINEPREFIX=$prefix
WINEDEBUG=${WINEDEBUG:--all}
WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
mkdir -p "$prefix"
# One caller at a time starts the server (ctest -j runs many at once).
exec 9>"$prefix.lock"
flock 9
# wineserver -p exits with 0 when it started a server, 2 when one runs.
if "$wineserver" -p </dev/null >/dev/null 2>&1; then
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
flock -u 9
exec 9>&-
exec "$wine" "$@"
