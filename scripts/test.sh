#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the main build, the Qt-free parts again
# under AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzzer for a bounded time.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${ONDRIX_FUZZ_SECONDS:-15}
bash "$here/scripts/install.sh"

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/ondrix-runtime.XXXXXX)}
chmod 0700 "$XDG_RUNTIME_DIR"

echo "== format check"
bash "$here/scripts/check-format.sh"

echo "== main build"
# CI builds treat warnings as errors; a developer's own build keeps them warnings. The include
# check reads the configured build, so it runs between the configure and the long build.
ONDRIX_BUILD_DIR="$here/build" ONDRIX_CONFIGURE_ONLY=1 bash "$here/scripts/build.sh" -DONDRIX_WERROR=ON
echo "== include check"
bash "$here/scripts/check-includes.sh" "$here/build"
ONDRIX_BUILD_DIR="$here/build" bash "$here/scripts/build.sh" -DONDRIX_WERROR=ON
summary=$(mktemp)
(cd "$here/build" && ctest -j "$jobs" --output-on-failure) | tee -a "$summary"

echo "== sanitizer build (Qt-free parts)"
cmake -S "$here" -B "$here/build-san" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DONDRIX_SANITIZE=ON -DONDRIX_BENCH=OFF \
    -DONDRIX_WERROR=ON
cmake --build "$here/build-san" -j "$jobs"
# The programs of this build carry the rest of their sanitizer settings (cmake/SanitizerDefaults.cpp).
(cd "$here/build-san" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest -j "$jobs" --output-on-failure -L qtfree) | tee -a "$summary"

echo "== thread sanitizer build (threaded Qt-free parts)"
cmake -S "$here" -B "$here/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDRIX_TSAN=ON -DONDRIX_WERROR=ON
# Only the suites marked TSAN, with what they link: the other builds cover the rest.
tsan_targets=$(grep -v '^$' "$here/build-tsan/tsan-tests.txt" || true)
if [ -n "$tsan_targets" ]; then
    cmake --build "$here/build-tsan" -j "$jobs" --target $tsan_targets
    tsan_regex="^($(echo $tsan_targets | tr ' ' '|'))\\."
    (cd "$here/build-tsan" && TSAN_OPTIONS=halt_on_error=1 ctest -j "$jobs" --output-on-failure -R "$tsan_regex") \
        | tee -a "$summary"
fi

echo "== fuzz build"
CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DONDRIX_FUZZ=ON -DONDRIX_BENCH=OFF -DONDRIX_WERROR=ON
# Only the fuzz targets: the tests already ran in the two builds above.
fuzz_targets=$(cut -d'|' -f1 "$here/build-fuzz/fuzzers.txt" | grep -v '^$' || true)
[ -z "$fuzz_targets" ] || cmake --build "$here/build-fuzz" -j "$jobs" --target $fuzz_targets
fuzzed=0
while IFS='|' read -r target corpus; do
    [ -n "$target" ] || continue
    work=$(mktemp -d)
    [ -n "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
    echo "-- fuzzing $target for ${fuzz_seconds}s"
    "$here/build-fuzz/bin/$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work" < /dev/null 2>&1 | tail -3
    rm -rf "$work"
    fuzzed=$((fuzzed + 1))
done < "$here/build-fuzz/fuzzers.txt"
echo "fuzzers run: $fuzzed"

# Every step above stops the script on a failure, so reaching here means all of it passed.
tests=$(grep -Eo 'tests failed out of [0-9]+' "$summary" | awk '{s += $5} END {print s + 0}')
rm -f "$summary"
echo "all steps passed: $tests tests in the main, sanitizer and thread-sanitizer builds, $fuzzed fuzzers"
echo "$((tests + fuzzed)) passed, 0 failed"
