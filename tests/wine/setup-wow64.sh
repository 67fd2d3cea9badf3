#!/bin/bash
# Makes this machine run 32-bit Windows programs under Wine's WoW64: the
# kernel cannot run 32-bit code, so qemu-user runs the 32-bit Wine loader.
# Needs root; does only what is missing. Leaves /usr/lib/wine/wine64 as
# the loader for 64-bit programs (once wine32 is installed, /usr/bin/wine
# picks the 32-bit loader for every program).
set -euo pipefail

if [ ! -x /usr/bin/qemu-i386-static ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y qemu-user-static
fi

binfmt=/proc/sys/fs/binfmt_misc
[ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
if [ ! -e "$binfmt/qemu-i386" ]; then
    # The standard entry for i386 ELF programs; F: the interpreter is opened
    # now, so it works inside other mount namespaces too.
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
        >"$binfmt/register"
fi

if [ ! -x /usr/lib/wine/wine ] || [ ! -d /usr/lib/i386-linux-gnu/wine/i386-windows ]; then
    dpkg --add-architecture i386
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y wine32:i386
fi
