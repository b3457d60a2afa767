#!/usr/bin/env bash
# Installs what is needed, builds the program with its libraries, and starts OndrixService.
#   bash scripts/run.sh [--simulator] [program arguments]
# --simulator tries the device pages without hardware: the fake update server runs on
# 127.0.0.1:2020 (another free port when that one is taken), the program sees the simulated
# tracking device (ONDRIX_USB_BACKEND=simulator, or the devices of ONDRIX_SIMULATOR_CONFIG), and
# it starts on a fresh data folder whose update-server entry "update" names the fake server. The
# folder, and the server, go when the program ends.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
simulator=0
if [ "${1:-}" = "--simulator" ]; then
    simulator=1
    shift
fi
bash "$here/scripts/install.sh"
# Only what the program needs to run: the tests and benchmarks are the test command's.
targets=OndrixServiceDeliverables
[ "$simulator" = 0 ] || targets+=" ondrix-fake-update-server"
build=${ONDRIX_BUILD_DIR:-$here/build}
if [ -f "$build/build.ninja" ]; then
    # Configured before: Ninja runs CMake again by itself when a file it read has changed.
    cmake --build "$build" -j "$(nproc)" $(printf -- '--target %s ' $targets)
else
    ONDRIX_BUILD_TARGETS=$targets bash "$here/scripts/build.sh"
fi
bin="$build/bin"
program="$bin/OndrixService"
if [ ! -x "$program" ]; then
    echo "Built; the program OndrixService is not part of this build yet."
    exit 0
fi

display=()
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting OndrixService on a virtual X display (xvfb-run)."
    display=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi
if [ "$simulator" = 0 ]; then
    exec "${display[@]}" "$program" "$@"
fi

. "$here/scripts/fake-update-server.sh"
data=$(mktemp -d -t ondrix-simulator.XXXXXX)
cleanup() {
    stop_fake_update_server
    rm -rf "$data"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

port=""
if start_fake_update_server "$bin/ondrix-fake-update-server" 2020 "$data/update-server.log"; then
    port=$fake_update_server_port
else
    echo "Port 2020 is taken; the fake update server takes another one."
    start_fake_update_server "$bin/ondrix-fake-update-server" 0 "$data/update-server.log" &&
        port=$fake_update_server_port
fi
if [ -z "$port" ]; then
    echo "The fake update server did not start:" >&2
    cat "$data/update-server.log" >&2
    exit 1
fi

echo "Simulated device attached; fake update server on http://127.0.0.1:$port; data in $data"
export ONDRIX_USB_BACKEND=simulator
export ONDRIX_LOCAL_FOLDER="$data/LocalState"
# Property dumps and other application data stay in the fresh folder too.
export XDG_DATA_HOME="$data/share"
export ONDRIX_UPDATE_HOST_PRIMARY="127.0.0.1:$port"
"${display[@]}" "$program" "$@"
