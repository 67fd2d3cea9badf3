#!/bin/bash
# Builds wine_facts.cpp for both pointer sizes and runs it under Wine 10 (the
# root of wine-root.sh; 32-bit in its WoW64 mode) and, when this machine has
# it, the 64-bit build under the host's own Wine as well.
#   run-probe.sh [BUILD-FOLDER]      default: build/probe of the checkout
# Each run gets a fresh work folder (with the Unix links a Windows program
# cannot make) and prints to <folder>/<run>.txt and to the terminal.
# The prefixes live in the build folder and are made on first use.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../../.." && pwd)
out=$(mkdir -p "${1:-$top/build/probe}" && cd "${1:-$top/build/probe}" && pwd)
host_wine=/usr/lib/wine/wine64

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

for arch in x86_64 i686; do
    "$arch-w64-mingw32-g++-posix" -std=c++17 -O1 -Wall -Wextra -static -municode \
        -o "$out/wine_facts-$arch.exe" "$here/wine_facts.cpp" -lntdll -ladvapi32
done

# A fresh work folder for one run, as a Windows path of drive Z:.
work_folder() {
    local dir=$out/work-$1
    rm -rf "$dir"
    mkdir -p "$dir/unix-dir-target"
    echo x >"$dir/unix-dir-target/inside.txt"
    echo x >"$dir/unix-file-target.txt"
    ln -s unix-dir-target "$dir/unix-dir-link"
    ln -s unix-file-target.txt "$dir/unix-file-link"
    ln "$dir/unix-file-target.txt" "$dir/unix-hard-link.txt"
    echo "Z:${dir//\//\\}"
}

# run NAME WINE WINESERVER PREFIX EXE
run() {
    local name=$1 wine=$2 server=$3 prefix=$4 exe=$5 folder
    export WINEPREFIX=$prefix
    [ -d "$prefix" ] || "$wine" wineboot --init >/dev/null 2>&1
    folder=$(work_folder "$name")
    echo "== $name"
    "$wine" "$exe" "$folder" 2>"$out/$name.stderr" | tr -d '\r' | tee "$out/$name.txt"
    "$server" -k || true
    # What the security descriptors left on the Linux side
    local dir=$out/work-$name
    echo "security descriptors, the folders' Unix modes | Windows: (a Linux view: none there) | got: $(
        stat -c '%n %a' "$dir/secured-later" "$dir/secured-at-birth" "$dir/made-plain" | sed "s|$dir/||" | paste -sd, | sed 's/,/, /g')" |
        tee -a "$out/$name.txt"
    # The fsync calls of one FlushFileBuffers, counted with no server running
    # before (so the server the program starts is traced as well).
    if command -v strace >/dev/null; then
        strace -f -y -e trace=fsync,fdatasync -o "$out/$name.strace" "$wine" "$exe" --flush "$folder\\flush.txt" \
            2>>"$out/$name.stderr" || true
        local count
        count=$(grep -c 'sync(.*flush\.txt' "$out/$name.strace" || true)
        echo "FlushFileBuffers, fsync calls | Windows: (a Linux count: none there) | got: $count fsync or fdatasync of the file (strace), $(grep -c 'sync(' "$out/$name.strace" || true) in all" |
            tee -a "$out/$name.txt"
    fi
}

run wine10-64 "$top/tests/wine/wine" "$top/tests/wine/wineserver" "$out/prefix10" "$out/wine_facts-x86_64.exe"
run wine10-32 "$top/tests/wine/wine" "$top/tests/wine/wineserver" "$out/prefix10" "$out/wine_facts-i686.exe"
if [ -x "$host_wine" ]; then
    host_server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
    run host-64 "$host_wine" "$host_server" "$out/prefix-host" "$out/wine_facts-x86_64.exe"
fi
