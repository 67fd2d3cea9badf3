# The environment every Wine run of this project shares; sourced by
# wine-run (the 64-bit tests, the demo, the benchmark) and run-wow64.sh.
# The 64-bit loader by its own path: once wine32 is installed for the
# 32-bit run, /usr/bin/wine would pick the 32-bit loader for every program.
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
# No debug output, and no prompt to install Mono or Gecko into a new prefix.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
