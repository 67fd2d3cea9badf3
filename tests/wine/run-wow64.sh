#!/bin/bash
# Runs the 32-bit test program against the shipped DLL under Wine's WoW64,
# in a prefix of its own (build/wow64/wineprefix). Expects setup-wow64.sh to
# have run. Every 32-bit process start costs a minute or more of emulation,
# so all tests run in one process. The tests it leaves out say so at their
# start (SKIP_IN_WOW64, with the reason), and SCOPED_TRACE does not compile
# there: tests/support/wow64_rules.h. Before the tests it builds the Inno
# Setup example (examples/build-inno.sh), which needs the same session.
#   run-wow64.sh <build dir> [gtest options...]
# With -- and a command, runs that command in the session instead (the demo
# does): WINE, WINESERVER and WINEPREFIX are set for it.
#   run-wow64.sh <build dir> -- <command> [arguments...]
set -euo pipefail
build=$(mkdir -p "$1" && cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)

export WINEPREFIX=$build/wineprefix
. "$here/env.sh"
export WINE WINESERVER
# Under qemu the 32-bit loader maps glibc's C.UTF-8 locale files early, and
# they can land on the address Wine needs for its shared user data
# (0x7ffe0000): the process then fails to start. The C locale maps none.
export LC_ALL=C
binfmt=/proc/sys/fs/binfmt_misc/qemu-i386
# The test program's bound: a whole run takes 20 to 30 minutes here.
limit=${UPGRADELOG_WOW64_LIMIT:-50m}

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
# A session: the persistent server and the prefix's services.
start_session() {
    "$WINESERVER" -p >/dev/null 2>&1 </dev/null
    "$WINE" wineboot >/dev/null 2>&1 </dev/null
}
start_session
# Setup programs open a window, which needs a display: none.
"$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f >/dev/null 2>&1

if [ "${1:-}" = "--" ]; then
    shift
    "$@"
    exit
fi

start=$(date +%s)
"$here/../../examples/build-inno.sh" "$build/bin/example_update_inno.exe"
echo "Inno Setup example: built after $(($(date +%s) - start)) s"
# The tests get a session of their own. In the one the compiler ran in, the
# test program's first start of a setup program waited on the Wine server
# and never returned (every time on a fresh clone): the server and its
# services are stopped and started again.
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w
start_session

# A hang fails here, with its own words, well inside CI's limit; and only a
# program that printed gtest's summary of a whole run passes (Wine returned
# 0 once for a test program killed from outside).
status=0
timeout --kill-after=30 "$limit" "$WINE" "$build/bin/wow64_tests.exe" "$@" | tee "$build/wow64_tests.out" ||
    status=${PIPESTATUS[0]}
[ "$status" -ne 124 ] && [ "$status" -ne 137 ] || echo "32-bit tests: stopped after $limit, still running"
if [ "$status" -eq 0 ] && ! grep -q '^\[==========\] .* ran\.' "$build/wow64_tests.out"; then
    echo "32-bit tests: the program ended without gtest's summary"
    status=1
fi
echo "32-bit tests: exit $status after $(($(date +%s) - start)) s"
exit $status
