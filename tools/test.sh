#!/bin/sh
# Installs, builds and runs every test (widget tests run offscreen).
# Under CI (CI=true), or when asked (tools/test.sh --sanitize), the suite then
# runs a second time from build-asan, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (benchmarks and the tests labelled heavy left
# out): a report of either fails its test.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
sh "$root/tools/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "$root/build"
ctest --output-on-failure -j2 --timeout 900

if [ "${CI:-}" = true ] || [ "${1:-}" = --sanitize ]; then
    . "$root/tools/compiler-cache.sh"
    cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo $cache_launcher \
        -DTOLLVANE_SANITIZE=ON -DTOLLVANE_BENCHMARKS=OFF
    cmake --build "$root/build-asan" -j"$(nproc)"
    # Leaks are not checked: Qt and the Firebird client keep their caches to
    # the end of the process by design.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    cd "$root/build-asan"
    ctest --output-on-failure -j2 --timeout 900 -LE heavy
fi
