#!/usr/bin/env bash
# Installs a sample application in the test Wine prefix, switches logging on
# and runs the example update programs (two in C, one made with NSIS for
# amd64); then shows their log files. The NSIS example for x86 with the
# shipped 32-bit DLL is built too, and the 32-bit test run runs it. Last,
# the Inno Setup example (examples/run-demo-inno.sh): its compiler and Setup
# are 32-bit programs, which the same Wine runs in its WoW64 mode.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/win64
wine="$build/wine-run"
prefix="$build/wineprefix"
install='C:\DemoApp'

"$wine" --start
trap '"$wine" --stop' EXIT

# The installation an installer would leave: its folder, and AppPath naming it.
mkdir -p "$prefix/drive_c/DemoApp"
"$wine" reg add 'HKLM\SOFTWARE\Vorq' /v AppPath /t REG_SZ /d "$install" /f >/dev/null 2>&1
echo "AppPath = $install"
echo "upgradelogctl on:"
"$wine" "$build/bin/upgradelogctl.exe" on | tr -d '\r' | sed 's/^/   /'

data="$prefix/drive_c/DemoApp/ProgramData"
for program in update_linked update_dynamic update_nsis; do
    if [ $program = update_nsis ]; then
        # The installer prints nothing: its log is the new file.
        before=$(ls "$data")
        "$wine" "$build/bin/$program.exe"
        log=$(comm -13 <(echo "$before") <(ls "$data") | grep '^upgrade_.*\.log$')
        pid=${log#upgrade_}
        pid=${pid%.log}
    else
        pid=$("$wine" "$build/bin/$program.exe" | tr -d '\r')
    fi
    windows_path="$install\\ProgramData\\upgrade_$pid.log"
    host_path="$data/upgrade_$pid.log"
    echo
    echo "== $program.exe (process $pid) logged to"
    echo "   Windows: $windows_path"
    echo "   host:    $host_path"
    echo "-- content (CR LF shown as \\r\\n):"
    sed 's/\r$/\\r\\n/' "$host_path" | sed 's/^/   /'
done

echo
echo "== update_nsis_x86.exe: the same NSIS script for x86, with the shipped 32-bit DLL"
echo "   built: $build/bin/update_nsis_x86.exe"
echo "   run by the 32-bit tests (ctest --preset win32: InstallerScript.TheNsisExampleLogsThroughTheDllItInstalls)"

echo
echo "== the Inno Setup example (Setup and its compiler are 32-bit programs, run in Wine's WoW64 mode)"
WINE=$wine examples/run-demo-inno.sh
