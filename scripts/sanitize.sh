#!/usr/bin/env bash
# Builds the project with clang's sanitizers in a folder of its own and runs the whole test
# suite there, then every fuzz target for a short time over its seed corpus.
#   scripts/sanitize.sh           AddressSanitizer + UndefinedBehaviorSanitizer, build-sanitize/
#   scripts/sanitize.sh thread    ThreadSanitizer on the Qt-free tests, build-tsan/
# FUZZ_SECONDS (default 30) is how long each fuzz target runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
mode=${1:-address}
fuzz_seconds=${FUZZ_SECONDS:-30}
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

configure() {
    local dir=$1 flags=$2
    shift 2
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
            -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" "$@"
    fi
}

case "$mode" in
address)
    dir=build-sanitize
    # fuzzer-no-link: coverage for the fuzz targets in every library they use.
    configure "$dir" "-fsanitize=address,undefined -fsanitize=fuzzer-no-link \
-fno-sanitize-recover=undefined -fno-omit-frame-pointer" -DSERVO_FUZZ=ON
    cmake --build "$dir"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS=suppressions=$PWD/scripts/sanitize/lsan.supp:print_suppressions=0
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure
    for seeds in fuzz/corpus/*/; do
        target=$(basename "$seeds")
        work=$(mktemp -d)
        echo "fuzz: $target for ${fuzz_seconds} s"
        # New inputs go to a scratch folder; the seed corpus in the repository stays as it is.
        "$dir/fuzz/$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
            -artifact_prefix="$work/" "$work" "$seeds" 2>&1 | grep -E "^(stat::number_of_executed_units|#[0-9]+[[:space:]]+DONE)|ERROR|SUMMARY|property failed" || true
        if ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* >/dev/null 2>&1; then
            echo "fuzz: $target found an input that fails: $(ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* 2>/dev/null)" >&2
            exit 1
        fi
        rm -rf "$work"
    done
    ;;
thread)
    dir=build-tsan
    configure "$dir" "-fsanitize=thread -fno-omit-frame-pointer"
    cmake --build "$dir"
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/sanitize/tsan.supp
    # The Qt-free tests: Qt's pooled threads are not instrumented and would only give noise.
    ctest --test-dir "$dir" -j "$jobs" -L unit --output-on-failure
    ;;
*)
    echo "usage: scripts/sanitize.sh [thread]" >&2
    exit 2
    ;;
esac
