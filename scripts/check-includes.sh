#!/usr/bin/env bash
# Checks every include of the source, test and benchmark folders against the link graph of a
# configured build: scripts/check-includes.sh [build folder], default build/ (configure it first;
# the check reads its ondrix-targets.txt and compile_commands.json). It fails when a file belongs
# to no target, when an include reaches a header of a target that the including file's target does
# not link (directly or through others), and on a cycle of links. scripts/check-includes.py says
# how an include is resolved.
#
# The folder rule: the folders joined by the resolved includes form no loop, no folder includes a
# folder above it (one the CMakeLists.txt files declare after it, against the dependency order they
# write down), and no library gives itself an include folder of its own. A breach fails too.

set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
exec python3 "$here/scripts/check-includes.py" "$build"
