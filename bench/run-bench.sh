#!/usr/bin/env bash
# Prints the benchmark's figures for one build of the tests, measured under
# Wine on this machine: the times of one run, then the system calls of each
# phase, counted in a WINEDEBUG=+relay trace of a second run
# (log_bench.exe --count). `make bench` runs it for the 32-bit build (the
# shipped DLL) first, then for the 64-bit one.
#   run-bench.sh <build dir> [<another upgradelog.dll of that pointer size, as Wine names it>]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
wine=$build/wine-run
trace=$(mktemp /tmp/upgradelog-bench-trace.XXXXXX)
case $(grep -s "^CMAKE_AR:" "$build/CMakeCache.txt") in
*i686*) echo "== the 32-bit DLL (shipped: dist/win32/bin/upgradelog.dll), in $build" ;;
*) echo "== the 64-bit DLL, in $build" ;;
esac
"$wine" --start
trap '"$wine" --stop; rm -f "$trace"' EXIT
"$wine" "$build/bin/log_bench.exe" "$@" | tr -d '\r'
# The runner's environment and prefix, with the relay trace on for this one
# program.
(
    wine_dir=$PWD/tests/wine
    . tests/wine/env.sh
    WINEPREFIX=$(sed -n 's/^export WINEPREFIX="\(.*\)"$/\1/p' "$wine")
    export WINEPREFIX
    WINEDEBUG=+relay "$WINE" "$build/bin/log_bench.exe" --count "$@" >/dev/null 2>"$trace"
)
python3 bench/count-calls.py "$trace"
