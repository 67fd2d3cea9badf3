#!/bin/sh
# What users of the DLL rely on: it exports exactly LogMessage, by name,
# needs nothing but system DLLs at run time, and runs no code of its own in
# the host's threads (no TLS directory, hence no TLS callbacks).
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

# "Entry 9 <rva> <size> Thread Storage Directory [.tls]"
tls_size=$(printf '%s\n' "$headers" | sed -n 's/^Entry 9 [0-9a-fA-F]* \([0-9a-fA-F]*\) Thread Storage Directory.*/\1/p')
if [ -z "$tls_size" ]; then
    echo "FAIL $dll: no TLS directory entry in the header dump"
    status=1
elif [ $((0x$tls_size)) -ne 0 ]; then
    echo "FAIL $dll: has a TLS directory ($tls_size bytes), so TLS callbacks may run in the host's threads"
    status=1
fi

[ $status -eq 0 ] && echo "ok $dll: exports LogMessage; imports $(echo $imports); no TLS directory; $(wc -c <"$dll") bytes"
exit $status
