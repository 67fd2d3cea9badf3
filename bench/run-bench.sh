#!/usr/bin/env bash
# Prints the benchmark's figures, measured under Wine on this machine: the
# times of one run, then the system calls of each phase, counted in a
# WINEDEBUG=+relay trace of a second run (log_bench.exe --count).
#   run-bench.sh [<another upgradelog.dll, as Wine names it>]
set -euo pipefail
cd "$(dirname "$0")/.."
wine=build/win64/wine-run
trace=$(mktemp /tmp/upgradelog-bench-trace.XXXXXX)
"$wine" --start
trap '"$wine" --stop; rm -f "$trace"' EXIT
"$wine" build/win64/bin/log_bench.exe "$@" | tr -d '\r'
# The runner's environment and prefix, with the relay trace on for this one
# program.
(
    . tests/wine/env.sh
    WINEPREFIX=$(sed -n 's/^export WINEPREFIX="\(.*\)"$/\1/p' "$wine")
    export WINEPREFIX
    WINEDEBUG=+relay "$WINE" build/win64/bin/log_bench.exe --count "$@" >/dev/null 2>"$trace"
)
python3 bench/count-calls.py "$trace"
