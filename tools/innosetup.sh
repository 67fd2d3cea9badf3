#!/bin/bash
# Inno Setup 6's compiler for the example update program, from the npm
# package innosetup (ISCC.exe and its DLLs under package/bin), fetched once
# into a cache folder of the build tree and checked against the package's
# known SHA-256 before anything in it is unpacked or run. Installs node and
# npm from Debian when npm is missing. Prints the path of ISCC.exe.
#   innosetup.sh <cache folder>
set -euo pipefail
cache=$(mkdir -p "$1" && cd "$1" && pwd)
version=6.4.1
sha256=fc36b763a729c8964416552d733f4864ac4a4934d0a6569e20c2feb4c29b9684
iscc=$cache/innosetup-$version/package/bin/ISCC.exe

if [ ! -f "$iscc" ]; then
    if ! command -v npm >/dev/null; then
        apt-get update >&2
        DEBIAN_FRONTEND=noninteractive apt-get install -y nodejs npm >&2
    fi
    tarball=$cache/innosetup-$version.tgz
    if [ ! -f "$tarball" ]; then
        (cd "$cache" && npm pack --silent "innosetup@$version" >/dev/null)
    fi
    if ! echo "$sha256  $tarball" | sha256sum -c --status; then
        echo "innosetup.sh: $tarball is not the package this project knows (SHA-256 differs); removed" >&2
        rm -f "$tarball"
        exit 1
    fi
    rm -rf "$cache/innosetup-$version"
    mkdir "$cache/innosetup-$version"
    tar -xzf "$tarball" -C "$cache/innosetup-$version"
fi
echo "$iscc"
