#!/usr/bin/env bash
# Configures and builds a project, configures it again and fails when Ninja then has work to do.
# Usage: ConfigureTwiceBuildsNothing.sh <project folder> <cmake helpers folder> <build folder> <cmake>
set -euo pipefail
project=$1 helpers=$2 build=$3 cmake=$4
rm -rf "$build"
configure() {
    "$cmake" -S "$project" -B "$build" -G Ninja -DONDRIX_CMAKE_HELPERS="$helpers" > "$build.configure.log" 2>&1 ||
        { cat "$build.configure.log"; exit 1; }
}
configure
"$cmake" --build "$build" > "$build.build.log" 2>&1 || { cat "$build.build.log"; exit 1; }
configure
left=$(ninja -C "$build" -n -d explain 2>&1)
if ! grep -q "no work to do" <<<"$left"; then
    echo "configuring again left work to do:"
    echo "$left"
    exit 1
fi
echo "configuring again left nothing to build"
