#!/usr/bin/env bash
# The Inno Setup example, run by `make demo` with WINE set to the demo's
# wine-run (Setup and its compiler are 32-bit programs, which Wine runs in
# its WoW64 mode): builds examples/update_inno.iss,
# switches logging on in a fresh C:\DemoApp of that prefix, runs the setup
# as a first install and shows the log it left there.
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/win64/bin/example_update_inno.exe
install='C:\DemoApp'
app=build/win64/wineprefix/drive_c/DemoApp

examples/build-inno.sh "$program"
rm -rf "$app"
mkdir -p "$app/ProgramData"
printf '[log]\r\nupgrade=1\r\n' >"$app/ProgramData/logswitch.ini"
"$WINE" reg delete 'HKLM\SOFTWARE\Vorq' /v AppPath /reg:32 /f >/dev/null 2>&1 || true
echo "== example_update_inno.exe (examples/update_inno.iss): a first install into $install (no AppPath yet; logging switched on there)"
"$WINE" "$program" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART "/DIR=$install"
echo "   AppPath (32-bit view) is now: $("$WINE" reg query 'HKLM\SOFTWARE\Vorq' /v AppPath /reg:32 2>/dev/null |
    tr -d '\r' | sed -n 's/.*REG_SZ *//p')"
shopt -s nullglob
logs=("$app"/ProgramData/upgrade_*.log)
[ ${#logs[@]} -gt 0 ] || { echo "   no log file in $install\ProgramData"; exit 1; }
for log in "${logs[@]}"; do
    echo "   Windows: $install\\ProgramData\\$(basename "$log")"
    echo "   host:    $log"
    echo "-- content (CR LF shown as \\r\\n):"
    sed 's/\r$/\\r\\n/' "$log" | sed 's/^/   /'
done
