#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the format check, the QML lint, the main
# build with the include check, the main tests (with clang-tidy beside them when asked for), the
# Qt-free parts again under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded ones
# under ThreadSanitizer, and each fuzzer for a bounded time.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${ONDRIX_FUZZ_SECONDS:-15}
bash "$here/scripts/install.sh"

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/ondrix-runtime.XXXXXX)}
chmod 0700 "$XDG_RUNTIME_DIR"

echo "== format check"
bash "$here/scripts/check-format.sh"
bash "$here/scripts/lint.sh" --qml-only

echo "== main build"
# CI builds treat warnings as errors; a developer's own build keeps them warnings. The include
# check reads the configured build, so it runs between the configure and the long build.
ONDRIX_BUILD_DIR="$here/build" ONDRIX_CONFIGURE_ONLY=1 bash "$here/scripts/build.sh" -DONDRIX_WERROR=ON
echo "== include check"
bash "$here/scripts/check-includes.sh" "$here/build"
ONDRIX_BUILD_DIR="$here/build" bash "$here/scripts/build.sh" -DONDRIX_WERROR=ON
summary=$(mktemp)

# The three sanitizer builds compile while the main tests run, at the lowest priority: many of
# those tests wait on windows, servers and time-outs, and the builds take only the processor time
# the tests leave. Their output goes to a log, shown when they fail. They run in a process group
# of their own, so that a failure of the main tests ends them too.
builds_log=$(mktemp)
setsid nice -n 19 bash "$here/scripts/build-sanitizers.sh" "$jobs" </dev/null >"$builds_log" 2>&1 &
builds_pid=$!
# clang-tidy over the tree takes most of an hour of processor time, and the tree is not yet clean
# of its braces check: it runs only when asked for (ONDRIX_CLANG_TIDY=1), beside the tests in the
# same way, and its findings then fail the run after them.
lint_pid=
if [ "${ONDRIX_CLANG_TIDY:-0}" = 1 ]; then
    lint_log=$(mktemp)
    setsid nice -n 19 bash "$here/scripts/lint.sh" --cpp-only "$here/build" </dev/null >"$lint_log" 2>&1 &
    lint_pid=$!
fi
trap 'kill -- -"$builds_pid" 2>/dev/null || true; [ -z "$lint_pid" ] || kill -- -"$lint_pid" 2>/dev/null || true' EXIT

echo "== main tests"
(cd "$here/build" && ctest -j "$jobs" --output-on-failure) | tee -a "$summary"

if [ -n "$lint_pid" ]; then
    echo "== waiting for clang-tidy"
    if ! wait "$lint_pid"; then
        cat "$lint_log"
        echo "clang-tidy found problems" >&2
        exit 1
    fi
    cat "$lint_log"
    rm -f "$lint_log"
fi

echo "== waiting for the sanitizer builds"
if ! wait "$builds_pid"; then
    cat "$builds_log"
    echo "the sanitizer builds failed" >&2
    exit 1
fi
trap - EXIT
grep '^== ' "$builds_log"
rm -f "$builds_log"

echo "== sanitizer tests (Qt-free parts)"
# The programs of this build carry the rest of their sanitizer settings (cmake/SanitizerDefaults.cpp).
(cd "$here/build-san" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest -j "$jobs" --output-on-failure -L qtfree) | tee -a "$summary"

echo "== thread sanitizer tests (threaded Qt-free parts)"
tsan_targets=$(grep -v '^$' "$here/build-tsan/tsan-tests.txt" || true)
if [ -n "$tsan_targets" ]; then
    tsan_regex="^($(echo $tsan_targets | tr ' ' '|'))\\."
    (cd "$here/build-tsan" && TSAN_OPTIONS=halt_on_error=1 ctest -j "$jobs" --output-on-failure -R "$tsan_regex") \
        | tee -a "$summary"
fi

echo "== fuzzing"
# Each fuzzer runs on one core for its fixed time: as many run at once as there are cores. A fuzzer
# that finds a failure leaves its name in $fuzz_failures.
fuzz_failures=$(mktemp -d)
fuzz_one() {
    local target=$1 corpus=$2 work
    work=$(mktemp -d)
    [ -n "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
    "$here/build-fuzz/bin/$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work" \
        </dev/null >"$work.log" 2>&1 || touch "$fuzz_failures/$target"
    echo "-- fuzzed $target for ${fuzz_seconds}s"
    tail -3 "$work.log"
    rm -rf "$work" "$work.log"
}
fuzzed=0
while IFS='|' read -r target corpus; do
    [ -n "$target" ] || continue
    while (($(jobs -pr | wc -l) >= jobs)); do
        wait -n || true
    done
    fuzz_one "$target" "$corpus" &
    fuzzed=$((fuzzed + 1))
done < "$here/build-fuzz/fuzzers.txt"
wait
failed_fuzzers=$(ls "$fuzz_failures")
rm -rf "$fuzz_failures"
[ -z "$failed_fuzzers" ] || { echo "fuzzers that found a failure: $failed_fuzzers" >&2; exit 1; }
echo "fuzzers run: $fuzzed"

# Every step above stops the script on a failure, so reaching here means all of it passed.
tests=$(grep -Eo 'tests failed out of [0-9]+' "$summary" | awk '{s += $5} END {print s + 0}')
rm -f "$summary"
echo "all steps passed: $tests tests in the main, sanitizer and thread-sanitizer builds, $fuzzed fuzzers"
echo "$((tests + fuzzed)) passed, 0 failed"
