#!/bin/sh
# What users of the DLL rely on: it exports exactly LogMessage, by name, and
# needs nothing but system DLLs at run time.
#   check_dll.sh <objdump> <dll>
set -u
objdump=$1
dll=$2
[ -f "$dll" ] || { echo "FAIL $dll: missing"; exit 1; }
headers=$("$objdump" -p "$dll") || exit 1
status=0

exports=$(printf '%s\n' "$headers" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
if [ "$exports" != "LogMessage" ]; then
    echo "FAIL $dll: exports [$(echo $exports)], want exactly LogMessage"
    status=1
fi

imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')
for name in $imports; do
    case $(echo "$name" | tr 'A-Z' 'a-z') in
    kernel32.dll | advapi32.dll | msvcrt.dll) ;;
    *) echo "FAIL $dll: imports $name, which is not a system DLL"; status=1 ;;
    esac
done

[ $status -eq 0 ] && echo "ok $dll: exports LogMessage; imports $(echo $imports); $(wc -c <"$dll") bytes"
exit $status
