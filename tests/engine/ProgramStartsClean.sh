#!/usr/bin/env bash
# The program started as a new user would (empty home, data and runtime folders) on a real X
# display: its window appears, and its output carries no QML or shader warning.
# Usage (on a display, e.g. through cmake/RunOnXvfb.sh): ProgramStartsClean.sh <path of OndrixService>
set -u
program=$1
# How long the window may take to appear, and how long the program then runs on.
appear_seconds=60
run_seconds=3

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/runtime" "$work/data" "$work/config" "$work/home"
chmod 700 "$work/runtime"
export HOME="$work/home" ONDRIX_LOCAL_FOLDER="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/home/.local/share"
unset DBUS_SESSION_BUS_ADDRESS

"$program" >"$work/log.txt" 2>&1 &
pid=$!
shown=0
for ((t = 0; t < appear_seconds * 10; t++)); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"OndrixService"'; then
        shown=1
        break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
sleep "$run_seconds"
if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ended early:"
    cat "$work/log.txt"
    exit 1
fi
if [ "$shown" != 1 ]; then
    echo "no window titled OndrixService appeared"
    cat "$work/log.txt"
    exit 1
fi
# QML warnings name their file (qrc:/ or file:), shaders report "Shader error", GL ones "QOpenGL".
if grep -E 'qrc:/|file:/|\.qml:[0-9]+|Shader error|QOpenGL|ReferenceError|TypeError' "$work/log.txt"; then
    echo "the program's output carries the warnings above"
    exit 1
fi
echo "the window appeared and the output is clean"
exit 0
