# The environment every Wine run of this project shares; sourced, with
# wine_dir set to this folder, by wine-run (the tests of both builds, the
# demo) and the benchmark. One Wine for both pointer sizes: Wine 10 in the
# root that wine-root.sh makes, where 32-bit programs run in its WoW64 mode.
WINE=$wine_dir/wine
WINESERVER=$wine_dir/wineserver
# No debug output, and no prompt to install Mono or Gecko into a new prefix.
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
