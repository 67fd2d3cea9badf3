#!/bin/bash
# Builds examples/update_inno.iss with Inno Setup 6's compiler (ISCC.exe,
# a 32-bit program) and the shipped 32-bit DLL, unless the program is newer
# than both. WINE names the wine-run of the prefix to run the compiler in
# (the 32-bit tests' fixture inno.example, the demo); the compiler is
# fetched once into build/innosetup.
#   build-inno.sh <program to write, ending in .exe>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$(dirname "$1")" && cd "$(dirname "$1")" && pwd)/$(basename "$1" .exe)
script=$root/examples/update_inno.iss
dll=$root/dist/win32/bin/upgradelog.dll
[ -f "$dll" ] || { echo "build-inno.sh: $dll is missing: run make build" >&2; exit 1; }
if [ "$out.exe" -nt "$script" ] && [ "$out.exe" -nt "$dll" ]; then
    exit 0
fi
iscc=$("$root/tools/innosetup.sh" "$root/build/innosetup")
windows() { printf 'Z:%s' "${1//\//\\}"; }
rm -f "$out.exe"
"$WINE" "$iscc" /Q "/O$(windows "$(dirname "$out")")" "/F$(basename "$out")" \
    "/DUPGRADELOG_DLL=$(windows "$dll")" "$(windows "$script")"
[ -f "$out.exe" ] || { echo "build-inno.sh: ISCC wrote no $out.exe" >&2; exit 1; }
