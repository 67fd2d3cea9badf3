#!/bin/bash
# wine-root.sh's set-up failing well: each thing missing stops it at once
# with one line that names it and what mends it, exit 1, and nothing made;
# a root of another recipe is made again, never used. Each case runs against
# a root of its own in a scratch folder (never the machine's real root); the
# last runs inside the machine's root, as a host with its own Wine 10.
#   check-wine-root.sh <scratch folder>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch=$1
rm -rf "$scratch"
mkdir -p "$scratch"
failed=0

# expect <case> <text the one line holds> <command...>: exit 1, one line.
expect() {
    local name=$1 text=$2
    shift 2
    local started output code
    started=$(date +%s)
    output=$("$@" 2>&1)
    code=$?
    local lines
    lines=$(printf '%s\n' "$output" | grep -c .)
    if [ $code -ne 1 ] || ! printf '%s' "$output" | grep -qF -- "$text" || [ "$lines" -gt 2 ] ||
        [ $(($(date +%s) - started)) -gt 40 ]; then
        echo "FAIL: $name: exit $code after $(($(date +%s) - started)) s, wanted 1 with \"$text\":"
        printf '%s\n' "$output" | sed 's/^/    /'
        failed=1
    else
        echo "ok: $name: $(printf '%s' "$output" | tail -1)"
    fi
}

root=$scratch/not-root/root
expect "not root" "which needs root: run this as root" \
    setpriv --reuid=65534 --regid=65534 --clear-groups env UPGRADELOG_WINE_ROOT="$scratch/not-root/root" \
    "$here/wine-root.sh" ensure
chmod -R a+rwx "$scratch/not-root" 2>/dev/null
[ ! -e "$scratch/not-root/root" ] || { echo "FAIL: not root: a root was made"; failed=1; }

expect "no debootstrap" "debootstrap is missing: apt-get install debootstrap" \
    env PATH=/usr/bin:/bin UPGRADELOG_WINE_ROOT="$scratch/no-debootstrap/root" "$here/wine-root.sh" ensure

expect "no reachable mirror" "cannot read Debian 13 from http://127.0.0.1:9/debian" \
    env UPGRADELOG_WINE_ROOT="$scratch/no-mirror/root" UPGRADELOG_DEBIAN_MIRROR=http://127.0.0.1:9/debian \
    "$here/wine-root.sh" ensure
[ ! -e "$scratch/no-mirror/root" ] && [ ! -e "$scratch/no-mirror/root.new" ] ||
    { echo "FAIL: no reachable mirror: something was made"; failed=1; }

# A disk too full: a small file system of its own, in a mount namespace of
# this case alone; on it, a root of an older recipe, which is made again
# (and the attempt stops for the room), never used.
expect "a disk too full, under a root of another recipe" "the Wine root needs about" \
    unshare --mount bash -c '
        mount -t tmpfs -o size=64m scratch "$1" &&
        mkdir -p "$1/old/root/usr/lib/wine" &&
        echo "an older recipe" >"$1/old/root/.upgradelog-wine-root" &&
        output=$(UPGRADELOG_WINE_ROOT="$1/old/root" "$2/wine-root.sh" ensure 2>&1)
        code=$?
        printf "%s\n" "$output" | grep -q "is not of this recipe: making it again" ||
            { echo "not said: the old root is made again" >&2; exit 3; }
        printf "%s\n" "$output" | grep -v "making it again" >&2
        exit $code' bash "$scratch" "$here"

# A machine whose own Wine is 10 with the 32-bit PE DLLs (here: the root
# itself, seen from inside) is used as it is with UPGRADELOG_WINE_ROOT=/.
output=$("$here/wine-root.sh" run env UPGRADELOG_WINE_ROOT=/ "$here/wine-root.sh" ensure 2>&1)
if [ $? -eq 0 ] && printf '%s' "$output" | grep -q '^Wine: wine-1[0-9]\..*(root: /)$'; then
    echo "ok: a machine's own Wine 10: $output"
else
    echo "FAIL: a machine's own Wine 10 (UPGRADELOG_WINE_ROOT=/) is not used as it is:"
    printf '%s\n' "$output" | sed 's/^/    /'
    failed=1
fi

rm -rf "$scratch"
[ $failed -eq 0 ] && echo "ok: every set-up failure stops at once, in one line"
exit $failed
