#!/usr/bin/env bash
# Prints the benchmark's figures, measured under Wine on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
wine=build/win64/wine-run
"$wine" --start
trap '"$wine" --stop' EXIT
"$wine" build/win64/bin/log_bench.exe | tr -d '\r'
