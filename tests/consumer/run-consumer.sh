#!/bin/bash
# Consumes the installed library as its users would, and checks the lines
# that land in the log files:
#   1. in the 64-bit run, installs that build into a scratch prefix (the
#      install rules); the 32-bit tree is the shipped one, as `make build`
#      installed it (dist/win32), and so is the 64-bit one in the 32-bit run;
#   2. builds tests/consumer with find_package, for 64 and 32 bits;
#   3. runs the C and C++ programs of this run's pointer size under Wine
#      with logging on;
#   4. links a program with lld-link against upgradelog.lib, the import
#      library for Microsoft's linker (the 32-bit one with /SAFESEH, that
#      linker's default), and runs the one of this run's pointer size;
#   5. compiles the README's run-time loading snippet and builds with its
#      MinGW lines (no CMake), as they stand, running the programs of this
#      run's pointer size.
#   run-consumer.sh <source dir> <build dir of the tests> <win32 | win64>
set -euo pipefail
source_dir=$1
build=$2
bits=${3#win}
work=$build/consumer
wine_run=$build/wine-run
drive_c=$build/wineprefix/drive_c

fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$work"
mkdir -p "$work"
stage32=$source_dir/dist/win32
stage64=$source_dir/dist/win64
if [ "$bits" = 64 ]; then
    cmake --install "$build" --prefix "$work/stage64" >/dev/null
    stage64=$work/stage64
fi
stage_var=stage$bits
stage=${!stage_var}

configure_and_build() {  # <bits> <toolchain> <installed tree>
    cmake -S "$source_dir/tests/consumer" -B "$work/build$1" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/$2" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$3" >"$work/configure$1.log" 2>&1 ||
        { cat "$work/configure$1.log"; fail "configure ($1-bit)"; }
    cmake --build "$work/build$1" >"$work/build$1.log" 2>&1 ||
        { cat "$work/build$1.log"; fail "build ($1-bit)"; }
    echo "ok: find_package and build, $1-bit"
}
configure_and_build 64 toolchain-x86_64.cmake "$stage64"
configure_and_build 32 toolchain-i686.cmake "$stage32"

# An installation with logging switched on, named in the registry view of
# this run's pointer size.
app='C:\upgradelog-tests\Consumer\App'
data=$drive_c/upgradelog-tests/Consumer/App/ProgramData
rm -rf "$drive_c/upgradelog-tests/Consumer"
mkdir -p "$data"
printf '[log]\r\nupgrade=1\r\n' >"$data/logswitch.ini"
"$wine_run" reg add 'HKLM\SOFTWARE\Vorq' /v AppPath /t REG_SZ /d "$app" /f /reg:$bits >/dev/null 2>&1 ||
    fail "cannot set AppPath"
# Clean-up only: under `set -e` a failing command in the EXIT trap would
# turn a run whose every check passed into a failure, without a word.
trap '"$wine_run" reg delete "HKLM\\SOFTWARE\\Vorq" /v AppPath /f /reg:$bits >/dev/null 2>&1 || echo "note: AppPath was not deleted"' EXIT

check_log() {  # <program> <pid> <expected bytes>
    local log=$data/upgrade_$2.log
    [ -f "$log" ] || fail "$1: no log file upgrade_$2.log"
    cmp -s "$log" <(printf '%b' "$3") ||
        fail "$1: log holds [$(od -c "$log" | head -5)]"
    echo "ok: $1 wrote its lines to upgrade_$2.log"
}

for program in consumer_c consumer_cxx; do
    output=$("$wine_run" "$work/build$bits/$program.exe" | tr -d '\r')
    pid=${output#pid }
    [[ $pid =~ ^[0-9]+$ ]] || fail "$program printed [$output]"
    case $program in
    consumer_c) check_log $program "$pid" 'consumer in C\r\ndone in UTF-16: Zo\xc3\xab\r\n' ;;
    consumer_cxx) check_log $program "$pid" 'consumer in C++\r\ndone in UTF-16: Zo\xc3\xab\r\n' ;;
    esac
done

# Microsoft's import library format, checked with lld-link.
clang_target() { [ "$1" = 64 ] && echo x86_64-pc-windows-msvc || echo i686-pc-windows-msvc; }
for size in 64 32; do
    size_stage_var=stage$size
    size_stage=${!size_stage_var}
    out=$work/msvc$size
    mkdir -p "$out"
    clang --target="$(clang_target $size)" -std=c99 -Wall -Wextra -Werror -pedantic \
        -I"$size_stage/include" -c "$source_dir/tests/consumer/msvc_consumer.c" -o "$out/msvc_consumer.obj"
    safeseh=
    [ $size = 32 ] && safeseh=/safeseh
    lld-link /nologo $safeseh /nodefaultlib /entry:start /subsystem:console "$out/msvc_consumer.obj" \
        "$size_stage/lib/upgradelog.lib" /out:"$out/msvc_consumer.exe" ||
        fail "lld-link refused upgradelog.lib ($size-bit)"
    echo "ok: lld-link $safeseh links against upgradelog.lib, $size-bit"
done
cp "$stage/bin/upgradelog.dll" "$work/msvc$bits/"
before=$(ls "$data")
"$wine_run" "$work/msvc$bits/msvc_consumer.exe" || fail "msvc_consumer.exe exited with $?"
new_log=$(comm -13 <(echo "$before") <(ls "$data") | grep '^upgrade_.*\.log$') || fail "msvc_consumer: no new log file"
cmp -s "$data/$new_log" <(printf 'consumer linked with upgradelog.lib\r\nand LogMessageW too\r\n') ||
    fail "msvc_consumer: log holds [$(od -c "$data/$new_log" | head -5)]"
echo "ok: msvc_consumer wrote its line to $new_log"

# The README's run-time loading snippet, exactly as it stands there, inside a
# program: it compiles cleanly with the warnings a careful user turns on, for
# both pointer sizes, and logs its line.
snippet=$(awk '/^\*\*At run time, without an import library\*\*/ {found = 1}
    found && /^```c$/ {inside = 1; next}
    inside && /^```$/ {exit}
    inside {print}' "$source_dir/README.md")
[ -n "$snippet" ] || fail "no run-time loading snippet found in README.md"
printf '#include <windows.h>\n#include <stdio.h>\nint main(void)\n{\n%s\n    printf("pid %%lu\\n", GetCurrentProcessId());\n    return 0;\n}\n' \
    "$snippet" >"$work/readme_snippet.c"
for size in 64 32; do
    compiler=x86_64-w64-mingw32-gcc-posix
    [ $size = 32 ] && compiler=i686-w64-mingw32-gcc-win32
    mkdir -p "$work/snippet$size"
    $compiler -std=c99 -Wall -Wextra -Werror "$work/readme_snippet.c" -o "$work/snippet$size/readme_snippet.exe" ||
        fail "the README's run-time loading snippet does not compile cleanly ($size-bit)"
done
cp "$stage/bin/upgradelog.dll" "$work/snippet$bits/"
output=$("$wine_run" "$work/snippet$bits/readme_snippet.exe" | tr -d '\r')
check_log readme_snippet "${output#pid }" 'Copying files\r\n'
echo "ok: the README's run-time loading snippet compiles with -Wall -Wextra -Werror (32 and 64 bits) and logs ($bits-bit)"

# The README's MinGW lines without CMake, as they stand, in a folder where
# the release trees have the README's names and update.c and update.cpp are
# the consumer programs: every program needs only system DLLs and the
# DLL's (none of MinGW's own), and the C++ one of this run's pointer size
# logs its lines.
mingw=$(awk '/^\*\*MinGW, no CMake\*\*/ {found = 1}
    found && /^```sh$/ {inside = 1; next}
    inside && /^```$/ {exit}
    inside {print}' "$source_dir/README.md")
[ -n "$mingw" ] || fail "no MinGW lines found in README.md"
version=$(printf '%s\n' "$mingw" | grep -o 'upgradelog-[0-9.]*-win32' | head -1 | sed 's/upgradelog-\(.*\)-win32/\1/')
rm -rf "$work/mingw"
mkdir -p "$work/mingw"
ln -s "$stage32" "$work/mingw/upgradelog-$version-win32"
ln -s "$stage64" "$work/mingw/upgradelog-$version-win64"
cp "$source_dir/tests/consumer/consumer.c" "$work/mingw/update.c"
cp "$source_dir/tests/consumer/consumer.cpp" "$work/mingw/update.cpp"
own_arch=$([ "$bits" = 64 ] && echo x86_64 || echo i686)
built=0
while IFS= read -r line; do
    case $line in
    *-gcc\ * | *-g++\ * | *-g++-posix\ *)
        (cd "$work/mingw" && eval "$line") || fail "the README's line does not build: $line"
        imports=$(${line%%-g*}-objdump -p "$work/mingw/update.exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
        for name in $imports; do
            case $name in
            upgradelog.dll | kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | api-ms-win-*) ;;
            *) fail "the README's line makes a program that needs $name: $line" ;;
            esac
        done
        case $line in
        x86_64-*g++* | i686-*g++*)
            if [ "${line%%-*}" = "$own_arch" ]; then
                cp "$stage/bin/upgradelog.dll" "$work/mingw/"
                output=$("$wine_run" "$work/mingw/update.exe" | tr -d '\r')
                check_log "the README's $bits-bit C++ line" "${output#pid }" 'consumer in C++\r\ndone in UTF-16: Zo\xc3\xab\r\n'
            fi ;;
        esac
        built=$((built + 1)) ;;
    esac
done <<<"$mingw"
[ $built -eq 4 ] || fail "the README's MinGW block has $built build lines, not 4"
echo "ok: the README's four MinGW lines build programs that need no MinGW DLL; the $bits-bit C++ one logs"
