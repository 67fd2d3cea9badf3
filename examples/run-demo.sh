#!/usr/bin/env bash
# Installs a sample application under C:\Program Files in the test Wine
# prefix, switches logging on and runs the example update programs (two in
# C, one made with NSIS for amd64); then shows what each logged. The NSIS
# example for x86 with the shipped 32-bit DLL is built too, and the 32-bit
# tests run it. Last, the Inno Setup example (examples/run-demo-inno.sh):
# its compiler and Setup are 32-bit programs, which the same Wine runs in
# its WoW64 mode.
#
# Each program's lines are found by what it wrote (the first line that marks
# its run), never by a log's name: Wine reuses process ids, even across
# runs of the demo, so two programs may share one upgrade_<pid>.log. The
# installation is made anew each time, so earlier runs' lines are gone.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/win64
wine="$build/wine-run"
prefix="$build/wineprefix"
install='C:\Program Files\DemoApp'
app="$prefix/drive_c/Program Files/DemoApp"
data="$app/ProgramData"

# Runs one step: its exit code, what it printed, and its own log (when it
# keeps one) are shown when it fails, and the demo stops there.
step() {
    local name=$1 own_log=$2
    shift 2
    local code=0
    output=$("$@" 2>&1) || code=$?
    if [ $code -ne 0 ]; then
        echo "!! $name failed: exit code $code" >&2
        [ -z "$output" ] || printf '%s\n' "$output" | tr -d '\r' | sed 's/^/   /' >&2
        if [ -n "$own_log" ] && [ -f "$own_log" ]; then
            echo "-- its own log, $own_log:" >&2
            tr -d '\r' <"$own_log" | sed 's/^/   /' >&2
        fi
        exit $code
    fi
}

# The lines a program logged: in the log file that holds its first line
# (`marker`), from that line to the next run's marker ("=== ...") or the end.
show() {
    local name=$1 marker=$2 file
    file=$(grep -l -F -- "$marker" "$data"/upgrade_*.log 2>/dev/null | head -1) || true
    echo
    if [ -z "$file" ]; then
        echo "!! $name.exe exited 0 but logged no line starting \"$marker\" in $install\\ProgramData" >&2
        ls -l "$data" >&2 || true
        exit 1
    fi
    echo "== $name.exe logged to"
    echo "   Windows: $install\\ProgramData\\$(basename "$file")"
    echo "   host:    $file"
    echo "-- its lines (CR LF shown as \\r\\n):"
    examples/lines-of-run.sh "$file" "$marker"
}

"$wine" --start
trap '"$wine" --stop' EXIT

# The installation an installer would leave: its folder, and AppPath naming
# it; made anew, so no earlier run's logs are shown.
rm -rf "$app"
mkdir -p "$app"
step "reg add AppPath" "" "$wine" reg add 'HKLM\SOFTWARE\Vorq' /v AppPath /t REG_SZ /d "$install" /f
echo "AppPath = $install"
echo "upgradelogctl on:"
step "upgradelogctl on" "" "$wine" "$build/bin/upgradelogctl.exe" on
printf '%s\n' "$output" | tr -d '\r' | sed 's/^/   /'

step update_linked.exe "" "$wine" "$build/bin/update_linked.exe"
show update_linked "=== update 1.0 started "
step update_dynamic.exe "" "$wine" "$build/bin/update_dynamic.exe"
show update_dynamic "=== dynamic update 1.0 started ==="
# An update: InstallDirRegKey takes AppPath's folder, with its space.
step update_nsis.exe "" "$wine" "$build/bin/update_nsis.exe"
show update_nsis "=== DemoApp update 1.0 started "

echo
echo "== update_nsis_x86.exe: the same NSIS script for x86, with the shipped 32-bit DLL"
echo "   built: $build/bin/update_nsis_x86.exe"
echo "   run by the 32-bit tests (ctest --preset win32: InstallerScript.TheNsisExampleLogsThroughTheDllItInstalls)"

echo
echo "== the Inno Setup example (Setup and its compiler are 32-bit programs, run in Wine's WoW64 mode)"
WINE=$wine examples/run-demo-inno.sh
