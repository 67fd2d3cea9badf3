#!/bin/bash
# Release archives of both install trees, and their checksums:
#   <out>/upgradelog-<version>-win32.zip, -win64.zip and SHA256SUMS.
# Expects both builds (make build).
#   package.sh [<out dir>]   (default: dist)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/dist}" && cd "${1:-$root/dist}" && pwd)
rm -f "$out"/upgradelog-*.zip "$out/SHA256SUMS"
for arch in win32 win64; do
    staging=$root/build/$arch/package
    rm -rf "$staging"
    (cd "$root/build/$arch" && cpack -G ZIP -B "$staging" >/dev/null)
    cp "$staging"/upgradelog-*-$arch.zip "$out/"
done
(cd "$out" && sha256sum upgradelog-*-win32.zip upgradelog-*-win64.zip >SHA256SUMS)
echo "$out:"
(cd "$out" && ls -l upgradelog-*.zip SHA256SUMS | awk '{print "  " $NF " (" $5 " bytes)"}')
