#!/bin/bash
# Runs the 32-bit test program against the shipped DLL under Wine's WoW64,
# in a prefix of its own (build/wow64/wineprefix). Expects setup-wow64.sh to
# have run. Every 32-bit process start costs about a minute of emulation, so
# all tests run in one process. The tests it leaves out say so at their
# start (SKIP_IN_WOW64, with the reason), and SCOPED_TRACE does not compile
# there: tests/support/wow64_rules.h.
#   run-wow64.sh <build dir> [gtest options...]
set -euo pipefail
build=$(cd "$1" && pwd)
shift

export WINEPREFIX=$build/wineprefix
. "$(dirname "$0")/env.sh"
# Under qemu the 32-bit loader maps glibc's C.UTF-8 locale files early, and
# they can land on the address Wine needs for its shared user data
# (0x7ffe0000): the process then fails to start. The C locale maps none.
export LC_ALL=C
binfmt=/proc/sys/fs/binfmt_misc/qemu-i386

# 32-bit programs can start only while this runs: wineboot of a 64-bit
# prefix (here and in the 64-bit tests) would otherwise also set up the
# 32-bit side, under emulation, which takes minutes.
trap '"$WINESERVER" -k >/dev/null 2>&1 || true; echo 0 >"$binfmt"' EXIT
echo 0 >"$binfmt"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$WINE" wineboot --init >/dev/null 2>&1
    "$WINESERVER" -w
    cp /usr/lib/i386-linux-gnu/wine/i386-windows/*.dll /usr/lib/i386-linux-gnu/wine/i386-windows/*.exe \
        "$WINEPREFIX/drive_c/windows/syswow64/"
fi
echo 1 >"$binfmt"
"$WINESERVER" -p >/dev/null 2>&1 </dev/null
"$WINE" wineboot >/dev/null 2>&1 </dev/null

start=$(date +%s)
status=0
"$WINE" "$build/bin/wow64_tests.exe" "$@" || status=$?
echo "32-bit tests: exit $status after $(($(date +%s) - start)) s"
exit $status
