#!/bin/sh
# upgradelogctl.exe usually runs elevated, perhaps from a folder that users
# can write: every DLL it imports must be one that Windows loads only from
# its own folder, never from the program's. These are the known DLLs that
# Windows 7 to 11 all list under HKLM\SYSTEM\CurrentControlSet\Control\
# Session Manager\KnownDLLs, and NTDLL, which the system maps into every
# process before any search. (VERSION.dll, for one, left that list with
# Windows 7.)
#   check-tool.sh <objdump> <exe>
set -u
objdump=$1
exe=$2
[ -f "$exe" ] || { echo "FAIL $exe: missing"; exit 1; }
headers=$("$objdump" -p "$exe") || exit 1
known="advapi32 clbcatq comdlg32 difxapi gdi32 imagehlp imm32 kernel32 msctf msvcrt normaliz nsi ntdll ole32 oleaut32
psapi rpcrt4 sechost setupapi shell32 shlwapi user32 wldap32 ws2_32"

imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || { echo "FAIL $exe: no imported DLL found in the header dump"; exit 1; }
status=0
for name in $imports; do
    base=$(echo "$name" | tr 'A-Z' 'a-z' | sed 's/\.dll$//')
    case " $(echo $known) " in
    *" $base "*) ;;
    *) echo "FAIL $exe: imports $name, which is no known DLL: a $name planted beside the program would load"; status=1 ;;
    esac
done
[ $status -eq 0 ] && echo "ok $exe: imports only known DLLs: $(echo $imports)"
exit $status
