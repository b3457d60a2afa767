#!/usr/bin/env bash
# The program started as a new user would (empty home, data and runtime folders) on a real X
# display: its window appears, and its output carries no QML or shader warning.
# Usage (on a display, e.g. through cmake/RunOnXvfb.sh): ProgramStartsClean.sh <path of OndrixService>
set -u
program=$1
# How long the window and its first frame may take before the test counts the start as hung: a
# loaded machine slows every step, so the bound only catches a hang.
hang_guard_seconds=60
# How long the program then runs on with its output clean. What comes after the first frame
# (cards growing in, timers, later frames) shows no state to wait for: this stretch of running
# is what the test means, not a guess at how long a step takes.
run_seconds=3
# Shaders compile, and report their errors, while the first frame renders. The scene graph's
# render loop logs each frame when asked: the threaded loop's first "Frame prepared" comes once
# the exposed window's first frame is rendered, the basic loop logs each rendered frame.
first_frame="Frame prepared with 'threaded' renderloop|Frame rendered with 'basic' renderloop"

source "$(dirname "${BASH_SOURCE[0]}")/../support/ProgramHome.sh"
unset DBUS_SESSION_BUS_ADDRESS

QT_LOGGING_RULES="qt.scenegraph.time.renderloop=true" "$program" >"$work/log.txt" 2>&1 &
pid=$!
shown=0
drawn=0
deadline=$((SECONDS + hang_guard_seconds))
while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
    if [ "$shown" != 1 ] && xwininfo -root -tree 2>/dev/null | grep -q '"OndrixService"'; then
        shown=1
    fi
    if [ "$shown" = 1 ] && grep -qE "$first_frame" "$work/log.txt"; then
        drawn=1
        break
    fi
    sleep 0.1
done
[ "$drawn" = 1 ] && sleep "$run_seconds"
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
if [ "$drawn" != 1 ]; then
    echo "the window drew no frame within ${hang_guard_seconds}s"
    cat "$work/log.txt"
    exit 1
fi
# QML warnings name their file (qrc:/ or file:), shaders report "Shader error", GL ones "QOpenGL".
if grep -E 'qrc:/|file:/|\.qml:[0-9]+|Shader error|QOpenGL|ReferenceError|TypeError' "$work/log.txt"; then
    echo "the program's output carries the warnings above"
    exit 1
fi
echo "the window appeared, drew its first frame and the output is clean"
exit 0
