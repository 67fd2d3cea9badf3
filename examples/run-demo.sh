#!/usr/bin/env bash
# Installs a sample application in the test Wine prefix, switches logging on
# and runs the two example update programs; then shows their log files.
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

for program in update_linked update_dynamic; do
    pid=$("$wine" "$build/bin/$program.exe" | tr -d '\r')
    windows_path="$install\\ProgramData\\upgrade_$pid.log"
    host_path="$prefix/drive_c/DemoApp/ProgramData/upgrade_$pid.log"
    echo
    echo "== $program.exe (process $pid) logged to"
    echo "   Windows: $windows_path"
    echo "   host:    $host_path"
    echo "-- content (CR LF shown as \\r\\n):"
    sed 's/\r$/\\r\\n/' "$host_path" | sed 's/^/   /'
done
