#!/usr/bin/env bash
# The Inno Setup example, run by `make demo` with WINE set to the demo's
# wine-run (Setup and its compiler are 32-bit programs, which Wine runs in
# its WoW64 mode): builds examples/update_inno.iss, switches logging on in
# a fresh C:\Program Files (x86)\DemoApp of that prefix, runs the setup as
# a first install into its default folder and shows what it logged there,
# found by its first line, not by a log's name (process ids are reused). A
# failed setup shows its exit code and its own log (/LOG).
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/win64/bin/example_update_inno.exe
prefix=build/win64/wineprefix
install='C:\Program Files (x86)\DemoApp'
app="$prefix/drive_c/Program Files (x86)/DemoApp"
setup_log="$prefix/drive_c/demo-inno-setup.txt"
marker='=== DemoApp 1.0 setup started '

examples/build-inno.sh "$program"
rm -rf "$app" "$setup_log"
mkdir -p "$app/ProgramData"
printf '[log]\r\nupgrade=1\r\n' >"$app/ProgramData/logswitch.ini"
"$WINE" reg delete 'HKLM\SOFTWARE\Vorq' /v AppPath /reg:32 /f >/dev/null 2>&1 || true
echo "== example_update_inno.exe (examples/update_inno.iss): a first install (no AppPath yet: into {autopf}\\DemoApp, $install; logging switched on there)"
code=0
"$WINE" "$program" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART '/LOG=C:\demo-inno-setup.txt' || code=$?
if [ $code -ne 0 ]; then
    echo "!! example_update_inno.exe failed: exit code $code" >&2
    echo "-- its own log (/LOG), $setup_log:" >&2
    if [ -f "$setup_log" ]; then tr -d '\r' <"$setup_log" | sed 's/^/   /' >&2; else echo "   (none written)" >&2; fi
    exit $code
fi
echo "   AppPath (32-bit view) is now: $("$WINE" reg query 'HKLM\SOFTWARE\Vorq' /v AppPath /reg:32 2>/dev/null |
    tr -d '\r' | sed -n 's/.*REG_SZ *//p')"
log=$(grep -l -F -- "$marker" "$app"/ProgramData/upgrade_*.log 2>/dev/null | head -1) || true
if [ -z "$log" ]; then
    echo "!! Setup exited 0 but logged no line starting \"$marker\" in $install\\ProgramData; its own log:" >&2
    tr -d '\r' <"$setup_log" | sed 's/^/   /' >&2
    exit 1
fi
echo "   Windows: $install\\ProgramData\\$(basename "$log")"
echo "   host:    $log"
echo "-- its lines (CR LF shown as \\r\\n):"
examples/lines-of-run.sh "$log" "$marker"
echo "   (The \"ANSI:\" line is meant so: LogMessage writes the bytes it is given, here the"
echo "   machine's code page, where ë is one byte that a UTF-8 terminal shows as �, and ? stands"
echo "   for each character the code page lacks. The other lines came through LogMessageW, as UTF-8.)"
