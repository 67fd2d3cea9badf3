#!/usr/bin/env bash
# The lines one run of a program left in a log: from its first line (the one
# starting with `marker`, which marks the run) to the next run's marker
# ("=== ...") or the end, CR LF shown as \r\n, indented. Process ids are
# reused, so one upgrade_<pid>.log may hold several programs' runs.
#   lines-of-run.sh <log file> <marker>
set -euo pipefail
awk -v marker="$2" 'index($0, marker) == 1 {inside = 1; print; next}
    inside && /^=== / {exit}
    inside {print}' "$1" | sed 's/\r$/\\r\\n/' | sed 's/^/   /'
