#!/bin/sh
# What users of the DLL rely on: it exports exactly LogMessage and
# LogMessageW, by name and undecorated, needs nothing but KERNEL32 and
# ADVAPI32 (NTDLL allowed) at run time, takes no memory from any allocator,
# and runs no code of its own in the host's threads (no TLS directory, hence
# no TLS callbacks), and stays within its size budget when one is given.
#   check-dll.sh <objdump> <dll> [<most bytes>]
set -u
objdump=$1
dll=$2
most_bytes=${3:-}
[ -f "$dll" ] || { echo "FAIL $dll: missing"; exit 1; }
headers=$("$objdump" -p "$dll") || exit 1
status=0

exports=$(printf '%s\n' "$headers" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
if [ "$(echo $exports)" != "LogMessage LogMessageW" ]; then
    echo "FAIL $dll: exports [$(echo $exports)], want exactly LogMessage and LogMessageW"
    status=1
fi

imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')
for name in $imports; do
    case $(echo "$name" | tr 'A-Z' 'a-z') in
    kernel32.dll | advapi32.dll | ntdll.dll) ;;
    *) echo "FAIL $dll: imports $name; only KERNEL32, ADVAPI32 and NTDLL are allowed"; status=1 ;;
    esac
done
for want in kernel32.dll advapi32.dll; do
    printf '%s\n' $imports | tr 'A-Z' 'a-z' | grep -qx "$want" || { echo "FAIL $dll: does not import $want"; status=1; }
done

# Imported functions: "<hint-rva> <ordinal> <name>" lines under each DLL.
functions=$(printf '%s\n' "$headers" | sed -n '/DLL Name:/,/^$/s/^[[:space:]]*[0-9a-fA-F]\{4,\}[[:space:]]\{1,\}[0-9]\{1,\}[[:space:]]\{1,\}\([A-Za-z_?@$][^[:space:]]*\)$/\1/p')
[ -n "$functions" ] || { echo "FAIL $dll: no imported functions found in the header dump"; status=1; }
allocators=$(printf '%s\n' $functions | grep -E '^(malloc|calloc|realloc|_?aligned_malloc|HeapAlloc|HeapReAlloc|HeapCreate|LocalAlloc|LocalReAlloc|GlobalAlloc|GlobalReAlloc|VirtualAlloc|RtlAllocateHeap|RtlReAllocateHeap|\?\?2@.*|\?\?_U@.*|_Znw.*|_Zna.*)$')
if [ -n "$allocators" ]; then
    echo "FAIL $dll: imports allocators: $(echo $allocators)"
    status=1
fi

# "Entry 9 <rva> <size> Thread Storage Directory [.tls]"
tls_size=$(printf '%s\n' "$headers" | sed -n 's/^Entry 9 [0-9a-fA-F]* \([0-9a-fA-F]*\) Thread Storage Directory.*/\1/p')
if [ -z "$tls_size" ]; then
    echo "FAIL $dll: no TLS directory entry in the header dump"
    status=1
elif [ $((0x$tls_size)) -ne 0 ]; then
    echo "FAIL $dll: has a TLS directory ($tls_size bytes), so TLS callbacks may run in the host's threads"
    status=1
fi

size=$(wc -c <"$dll")
if [ -n "$most_bytes" ] && [ "$size" -gt "$most_bytes" ]; then
    echo "FAIL $dll: $size bytes, more than its budget of $most_bytes"
    status=1
fi

[ $status -eq 0 ] && echo "ok $dll: exports LogMessage and LogMessageW; imports $(echo $imports), $(echo $functions | wc -w) functions, no allocator; no TLS directory; $size bytes"
exit $status
