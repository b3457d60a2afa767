#!/usr/bin/env bash
# Configures and builds the three sanitizer builds of the test command, with warnings as errors:
# build-san/ (the Qt-free parts and their tests under AddressSanitizer and
# UndefinedBehaviorSanitizer), build-tsan/ (the suites marked TSAN under ThreadSanitizer) and
# build-fuzz/ (the libFuzzer targets, with clang). Each builds only what its step of
# scripts/test.sh runs.
#   bash scripts/build-sanitizers.sh [jobs]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${1:-$(nproc)}

echo "== sanitizer build (Qt-free parts)"
cmake -S "$here" -B "$here/build-san" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DONDRIX_SANITIZE=ON -DONDRIX_BENCH=OFF \
    -DONDRIX_WERROR=ON
cmake --build "$here/build-san" -j "$jobs"

echo "== thread sanitizer build (threaded Qt-free parts)"
cmake -S "$here" -B "$here/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDRIX_TSAN=ON -DONDRIX_WERROR=ON
# Only the suites marked TSAN, with what they link: the other builds cover the rest.
tsan_targets=$(grep -v '^$' "$here/build-tsan/tsan-tests.txt" || true)
[ -z "$tsan_targets" ] || cmake --build "$here/build-tsan" -j "$jobs" --target $tsan_targets

echo "== fuzz build"
CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DONDRIX_FUZZ=ON -DONDRIX_BENCH=OFF -DONDRIX_WERROR=ON
# Only the fuzz targets: the tests already ran in the two builds above.
fuzz_targets=$(cut -d'|' -f1 "$here/build-fuzz/fuzzers.txt" | grep -v '^$' || true)
[ -z "$fuzz_targets" ] || cmake --build "$here/build-fuzz" -j "$jobs" --target $fuzz_targets
