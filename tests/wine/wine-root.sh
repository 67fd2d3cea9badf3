#!/bin/bash
# The one Wine of the tests, the demo and the benchmark: Debian 13's Wine 10
# in a root of its own (a chroot), which runs 32-bit Windows programs inside
# its 64-bit process (WoW64 mode, no 32-bit loader), and 64-bit ones as usual.
#   wine-root.sh ensure        make the root when missing or out of date, check it, print Wine's version
#   wine-root.sh run CMD...    run CMD in the root, the checkout at its own path (no other set-up)
#   wine-root.sh remove        delete the root
# The root is $UPGRADELOG_WINE_ROOT (default /var/lib/upgradelog/wine-root),
# made once per machine and shared by every checkout on it; make clean keeps
# it. UPGRADELOG_WINE_ROOT=/ uses this machine's own Wine instead, when it is
# Wine 10 or later with the 32-bit PE DLLs (a Debian 13 host, for instance).
# UPGRADELOG_DEBIAN_MIRROR names the Debian mirror to make it from (default:
# the one this machine's apt uses).
# Nothing outside the root and the checkout is changed: each run mounts /proc
# and the checkout in a mount namespace of its own, gone when the run ends.
set -euo pipefail

root=${UPGRADELOG_WINE_ROOT:-/var/lib/upgradelog/wine-root}
root=${root%/}
[ -n "$root" ] || root=/
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# What a root of this recipe holds; a root made by another recipe is made again.
recipe="trixie minbase; wine64 libwine locales tzdata; libwine:i386 PE DLLs; 1"
stamp=$root/.upgradelog-wine-root
loader=/usr/lib/wine/wine64
pe32=/usr/lib/x86_64-linux-gnu/wine/i386-windows
# About 1.9 GB once made, more while apt unpacks.
need_mb=3000

fail() {
    echo "wine-root: $*" >&2
    exit 1
}

# The host's own Debian mirror, as its apt is set up, so that a local mirror
# or proxy is used here too; debootstrap's own default when none is found.
host_mirror() {
    local uri
    uri=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2; exit}')
    [ -n "$uri" ] || uri=$(grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
        grep -v security | awk '{print ($2 ~ /^\[/) ? $3 : $2; exit}')
    echo "${uri%/}"
}

# Inside the root, with /proc mounted there, in a namespace of this run's own.
in_root() {
    local dir=$1
    shift
    unshare --mount --fork --kill-child bash -c '
        set -e
        dir=$1 top=$2 cwd=$3
        shift 3
        mount -t proc proc "$dir/proc"
        if [ -n "$top" ]; then
            mkdir -p "$dir$top"
            mount --bind "$top" "$dir$top"
        fi
        [ -d "$dir$cwd" ] || cwd=/
        cd "$dir$cwd"
        exec chroot "$dir" /usr/bin/env -C "$cwd" "$@"' bash "$dir" "${TOP_TO_BIND-$top}" "$PWD" "$@"
}

wine_version() {
    if [ "$root" = / ]; then
        "$loader" --version
    else
        TOP_TO_BIND= in_root "$root" "$loader" --version
    fi
}

# A root at `dir` has Wine's loader and its 32-bit DLLs.
check_made() {
    local dir=$1
    [ -x "$dir$loader" ] && [ -f "$dir$pe32/ntdll.dll" ] && [ -f "$dir$pe32/kernel32.dll" ]
}

make_root() {
    [ "$(id -u)" = 0 ] || fail "making the Wine root at $root needs root: run this as root (sudo make test)"
    command -v debootstrap >/dev/null || fail "debootstrap is missing: apt-get install debootstrap"
    command -v unshare >/dev/null || fail "unshare is missing: apt-get install util-linux"
    local parent
    parent=$(dirname "$root")
    mkdir -p "$parent" || fail "cannot make $parent: set UPGRADELOG_WINE_ROOT to a folder you can write"
    local free_mb
    free_mb=$(df -Pm "$parent" | awk 'NR == 2 {print $4}')
    [ "$free_mb" -ge "$need_mb" ] ||
        fail "$free_mb MB free at $parent, the Wine root needs about $need_mb MB: free some room, or set UPGRADELOG_WINE_ROOT to a folder on a larger disk"
    local mirror
    mirror=${UPGRADELOG_DEBIAN_MIRROR:-$(host_mirror)}
    if [ -n "$mirror" ]; then
        timeout 30 /usr/lib/apt/apt-helper download-file "$mirror/dists/trixie/Release" "$parent/.trixie-Release" \
            >/dev/null 2>&1 ||
            fail "cannot read Debian 13 from $mirror: check the network, or name a reachable mirror in UPGRADELOG_DEBIAN_MIRROR"
        rm -f "$parent/.trixie-Release"
    fi

    local new=$root.new log=$root.log
    rm -rf "$new"
    echo "wine-root: making the Wine root at $root (Debian 13, Wine 10: about 330 MB to download, a minute or two; log: $log)"
    {
        debootstrap --variant=minbase trixie "$new" $mirror &&
        TOP_TO_BIND= in_root "$new" sh -c '
            set -e
            export DEBIAN_FRONTEND=noninteractive
            apt-get update
            apt-get install -y --no-install-recommends wine64 libwine locales tzdata
            # The 32-bit PE DLLs alone, where the 64-bit loader looks for them:
            # no i386 architecture, no 32-bit loader.
            both="-o APT::Architectures::=amd64 -o APT::Architectures::=i386"
            apt-get $both update
            mkdir -p /tmp/pe32 && cd /tmp/pe32
            apt-get $both download libwine:i386
            dpkg-deb -x libwine_*_i386.deb x
            cp -a x/usr/lib/i386-linux-gnu/wine/i386-windows/. '"$pe32"'/
            cd / && rm -rf /tmp/pe32
            apt-get update
            apt-get clean'
    } >"$log" 2>&1 || {
        rm -rf "$new"
        fail "making the Wine root failed: the last lines of $log say why:
$(tail -5 "$log")"
    }
    check_made "$new" || { rm -rf "$new"; fail "the new root lacks Wine's loader or its 32-bit DLLs ($log)"; }
    echo "$recipe" >"$new/.upgradelog-wine-root"
    rm -rf "$root"
    mv "$new" "$root"
}

ensure() {
    if [ "$root" = / ]; then
        [ -x "$loader" ] || fail "UPGRADELOG_WINE_ROOT=/ but $loader is missing: install Wine 10 (wine64), or unset UPGRADELOG_WINE_ROOT"
        [ -f "$pe32/ntdll.dll" ] || fail "UPGRADELOG_WINE_ROOT=/ but $pe32 has no 32-bit PE DLLs: install libwine:i386's i386-windows folder there, or unset UPGRADELOG_WINE_ROOT"
    else
        [ "$(id -u)" = 0 ] || fail "Wine runs in its root at $root in a mount namespace of its own, which needs root: run this as root (sudo make test)"
        mkdir -p "$(dirname "$root")" 2>/dev/null || true
        { exec 9>"$root.lock"; } 2>/dev/null ||
            fail "cannot lock $root.lock: set UPGRADELOG_WINE_ROOT to a folder you can write"
        flock 9
        if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$recipe" ] || ! check_made "$root"; then
            [ ! -e "$root" ] || echo "wine-root: the root at $root is not of this recipe: making it again"
            make_root
        fi
        flock -u 9
    fi
    local version
    version=$(wine_version) || fail "Wine in $root does not start: remove it (tests/wine/wine-root.sh remove) and run again"
    case $version in
    wine-1[0-9].* | wine-[2-9][0-9].*) ;;
    *) fail "$version in $root, where the tests need Wine 10 or later: remove it (tests/wine/wine-root.sh remove) and run again" ;;
    esac
    echo "Wine: $version, 32-bit programs in its WoW64 mode (root: $root)"
}

case ${1:-} in
ensure) ensure ;;
run)
    shift
    if [ "$root" = / ]; then exec "$@"; fi
    [ "$(id -u)" = 0 ] || fail "Wine runs in its root at $root in a mount namespace of its own, which needs root: run this as root"
    in_root "$root" "$@"
    ;;
remove)
    [ "$root" != / ] || fail "UPGRADELOG_WINE_ROOT=/ is this machine's own Wine: nothing to remove"
    rm -rf "$root" "$root.new" "$root.log" "$root.lock"
    echo "wine-root: removed $root"
    ;;
*)
    echo "usage: wine-root.sh ensure | run COMMAND... | remove" >&2
    exit 2
    ;;
esac
