#!/usr/bin/env bash
# Runs the QML gallery test in a real X window (Xvfb, software OpenGL).
# Usage: run-gallery.sh <test runner> <gallery QML file> <output folder>
set -euo pipefail
runner=$1
input=$2
export ONDRIX_TEST_OUTPUT_DIR=$3
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d /tmp/ondrix-runtime.XXXXXX)
    export XDG_RUNTIME_DIR
    trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
chmod 0700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=xcb_glx LIBGL_ALWAYS_SOFTWARE=1
unset QT_QUICK_BACKEND
xvfb-run -a -s "-screen 0 1280x1024x24" "$runner" -input "$input"
