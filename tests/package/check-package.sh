#!/bin/bash
# The release archives as someone downloading them sees them: both made by
# tools/package.sh into a scratch folder, each holding its install tree with
# the README, LICENSE, CHANGELOG.md, the support engineer's guide and the
# policy template, and SHA256SUMS matching them.
#   check-package.sh <source dir> <scratch dir> <version>
set -euo pipefail
source_dir=$1
out=$2
version=$3
rm -rf "$out"
"$source_dir/tools/package.sh" "$out" >/dev/null

status=0
for arch in win32 win64; do
    archive=upgradelog-$version-$arch.zip
    [ -f "$out/$archive" ] || { echo "FAIL: no $archive"; exit 1; }
    listing=$(cd "$out" && cmake -E tar tf "$archive")
    for file in bin/upgradelog.dll bin/upgradelogctl.exe include/upgradelog.h lib/libupgradelog.dll.a \
        lib/upgradelog.lib lib/cmake/upgradelog/upgradelogConfig.cmake \
        lib/cmake/upgradelog/upgradelogConfigVersion.cmake lib/cmake/upgradelog/upgradelogTargets.cmake \
        README.md LICENSE CHANGELOG.md docs/support.md policy/upgradelog.admx policy/en-US/upgradelog.adml; do
        if ! printf '%s\n' "$listing" | grep -qx "upgradelog-$version-$arch/$file"; then
            echo "FAIL: $archive lacks $file"
            status=1
        fi
    done
    # Each file and folder at the top of the tree has its row in the README's
    # table of what an archive holds.
    for entry in $(printf '%s\n' "$listing" | sed -n "s|^upgradelog-$version-$arch/\([^/]*\).*|\1|p" | sort -u); do
        if ! grep -q "^| .*\`$entry[/\`]" "$source_dir/README.md"; then
            echo "FAIL: $archive holds $entry, which the README's table of what an archive holds does not name"
            status=1
        fi
    done
done
(cd "$out" && sha256sum -c SHA256SUMS) || status=1
[ "$(wc -l <"$out/SHA256SUMS")" -eq 2 ] || { echo "FAIL: SHA256SUMS should name exactly the two archives"; status=1; }
[ $status -eq 0 ] && echo "ok: $(cd "$out" && ls upgradelog-*.zip | tr '\n' ' ')with SHA256SUMS"
exit $status
