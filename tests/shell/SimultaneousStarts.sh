#!/bin/bash
# Three starts of the program at the same moment, with none running yet: exactly one keeps
# running, and the others hand their links over to it and end with exit code 0.
# Usage: SimultaneousStarts.sh <path of OndrixService>
set -u
program=$1
# Only a guard against a start that never ends (it stays under the test's CTest timeout): a loaded
# machine can take long to hand over, and the result is decided by the starts' own ends.
settle_seconds=100

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do
        kill -TERM "$p" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/runtime" "$work/data" "$work/config" "$work/home"
chmod 700 "$work/runtime"
export HOME="$work/home" ONDRIX_LOCAL_FOLDER="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/home/.local/share" \
    QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
unset DBUS_SESSION_BUS_ADDRESS

for i in 1 2 3; do
    "$program" "ondrixservice://start$i" >"$work/log$i.txt" 2>&1 &
    pids+=($!)
done

alive_count() {
    local n=0
    for p in "${pids[@]}"; do
        kill -0 "$p" 2>/dev/null && n=$((n + 1))
    done
    echo "$n"
}

for ((t = 0; t < settle_seconds * 10; t++)); do
    [ "$(alive_count)" -le 1 ] && break
    sleep 0.1
done
# A start that wrongly kept running beside the first is still running when the guard runs out.
alive=$(alive_count)
if [ "$alive" -ne 1 ]; then
    echo "FAIL: $alive instances running, expected 1"
    cat "$work"/log*.txt
    exit 1
fi
for p in "${pids[@]}"; do
    if ! kill -0 "$p" 2>/dev/null; then
        wait "$p"
        code=$?
        if [ "$code" -ne 0 ]; then
            echo "FAIL: a start that handed over ended with $code"
            cat "$work"/log*.txt
            exit 1
        fi
    fi
done
echo "PASS"
