#!/usr/bin/env bash
# Configures and builds the whole project into build/ (or $ONDRIX_BUILD_DIR); with
# ONDRIX_CONFIGURE_ONLY=1 it only configures, with ONDRIX_BUILD_TARGETS="<target>..." it builds
# only those targets (and what they need).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ONDRIX_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
[ "${ONDRIX_CONFIGURE_ONLY:-0}" = 1 ] && exit 0
targets=()
for target in ${ONDRIX_BUILD_TARGETS:-}; do
    targets+=(--target "$target")
done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
