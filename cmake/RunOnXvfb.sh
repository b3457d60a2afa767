#!/usr/bin/env bash
# Runs a command in a real X window (Xvfb, software OpenGL) with one Qt Quick render loop.
# Usage: RunOnXvfb.sh <basic|threaded|default> <output folder> <command> [arguments...]
# The output folder ($ONDRIX_TEST_OUTPUT_DIR) takes the screenshots, which the tests take only
# when ONDRIX_SCREENSHOTS asks for them (tests/support/Screenshots.h); each run gets its own
# runtime folder.
set -euo pipefail
if [ "$1" = default ]; then
    unset QSG_RENDER_LOOP
else
    export QSG_RENDER_LOOP=$1
fi
export ONDRIX_TEST_OUTPUT_DIR=$2
shift 2
mkdir -p "$ONDRIX_TEST_OUTPUT_DIR"
XDG_RUNTIME_DIR=$(mktemp -d /tmp/ondrix-runtime.XXXXXX)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
chmod 0700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=xcb_glx LIBGL_ALWAYS_SOFTWARE=1
unset QT_QUICK_BACKEND
# A random first display number keeps parallel runs from racing for the same one. No reset: when
# the last client leaves (a poll for a window), the server would reset and cut a connection that a
# starting program is making at that moment.
xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24 -noreset" "$@"
