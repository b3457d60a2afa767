#!/usr/bin/env bash
# Configures and builds the whole project into build/ (or $ONDRIX_BUILD_DIR); with
# ONDRIX_CONFIGURE_ONLY=1 it only configures.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ONDRIX_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
[ "${ONDRIX_CONFIGURE_ONLY:-0}" = 1 ] || cmake --build "$build" -j "$(nproc)"
