#!/bin/bash
# Builds one fuzz target natively with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for a bounded time on the seed
# corpus in tests/fuzz/corpus/<target> (read only; new inputs go to the
# build folder).
#   run-fuzz.sh <source dir> <build dir> <target> <seconds> [libFuzzer options...]
set -euo pipefail
source_dir=$1
build_dir=$2
target=$3
seconds=$4
shift 4

fuzz_dir=$source_dir/tests/fuzz
out=$build_dir/fuzz
mkdir -p "$out/corpus/$target" "$out/artifacts/$target"
binary=$out/$target
# The code without Windows calls, which every target may reach.
sources="$source_dir/src/text/path_text.cpp $source_dir/src/text/switch_text.cpp $source_dir/src/text/log_keys.cpp $source_dir/src/text/log_values.cpp $source_dir/src/text/switch_parser.cpp
    $source_dir/src/text/utf8_text.cpp $source_dir/src/ctl/formats/switch_editor.cpp"
headers="$source_dir/src/text/path_text.h $source_dir/src/text/switch_text.h $source_dir/src/text/log_keys.h $source_dir/src/text/switch_parser.h
    $source_dir/src/text/utf8_text.h $source_dir/src/ctl/formats/switch_editor.h"
# shellcheck disable=SC2086
if [ ! -x "$binary" ] || [ -n "$(find "$fuzz_dir/$target.cpp" "$fuzz_dir/fuzz_input.h" $sources $headers \
    -newer "$binary")" ]; then
    # shellcheck disable=SC2086
    clang++ -std=c++17 -g -O1 -Wall -Wextra -Werror \
        -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
        -I"$source_dir/src" "$fuzz_dir/$target.cpp" $sources -o "$binary"
fi

status=0
# Each seed once, whole: a large seed that takes longer than -timeout fails
# here (a seed of 256 KiB guards the [log] editor against quadratic time).
# The fuzzing itself then keeps to inputs of libFuzzer's usual 4 KiB, so that
# it makes many runs in its time.
"$binary" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/artifacts/$target/" "$@" \
    "$fuzz_dir/corpus/$target"/* >"$out/$target.log" 2>&1 || status=$?
[ $status -ne 0 ] || "$binary" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -artifact_prefix="$out/artifacts/$target/" "$@" \
    "$out/corpus/$target" "$fuzz_dir/corpus/$target" >>"$out/$target.log" 2>&1 || status=$?
if [ $status -ne 0 ]; then
    grep -A3 -E "property broken|ERROR|runtime error" "$out/$target.log" | head -20
    echo "FAIL $target: see $out/$target.log; the input is in $out/artifacts/$target/"
    exit $status
fi
echo "ok $target: $(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$target.log") executions in ${seconds} s," \
    "$(ls "$out/corpus/$target" | wc -l) new inputs kept, peak $(sed -n 's/^stat::peak_rss_mb: *//p' "$out/$target.log") MB"
