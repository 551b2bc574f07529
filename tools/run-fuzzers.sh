#!/usr/bin/env bash
# Runs every libFuzzer target for the given number of seconds each (default 30), in a clang build of its own with
# AddressSanitizer and UndefinedBehaviorSanitizer. Seeds come from tests/fuzz/corpus/<target>; what a run learns
# goes to the build folder, never into the repository. A crash fails the run and leaves its input in
# <build>/fuzz-artifacts/; add it to the target's regression inputs once mended.
#   tools/run-fuzzers.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
build=${CORVESSA_FUZZ_BUILD_DIR:-build-fuzz}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DCORVESSA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

mkdir -p "$build/fuzz-artifacts"
status=0
for t in "${targets[@]}"; do
    # Seeds and dictionary by the target's name without "_fuzz", or by its first word (xls_reader_fuzz: xls).
    base=${t%_fuzz}
    [ -d "tests/fuzz/corpus/$base" ] || base=${t%%_*}
    seeds="tests/fuzz/corpus/$base"
    work="$build/fuzz-corpus/$t"
    mkdir -p "$work"
    extra=()
    [ -f "tests/fuzz/$base.dict" ] && extra+=("-dict=tests/fuzz/$base.dict")
    echo "== $t: ${seconds}s"
    if ! ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/tests/fuzz/$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$t-" "${extra[@]}" "$work" \
        $( [ -d "$seeds" ] && echo "$seeds" ) 2>"$build/fuzz-$t.log"; then
        echo "   FOUND A FAULT: see $build/fuzz-$t.log and $build/fuzz-artifacts/"
        tail -40 "$build/fuzz-$t.log"
        status=1
    fi
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|cov: ' "$build/fuzz-$t.log" | tail -3 | sed 's/^/   /'
done
exit $status
