#!/usr/bin/env bash
# Runs a command with the simulated tracking devices (ONDRIX_USB_BACKEND=simulator; the devices of
# ONDRIX_SIMULATOR_CONFIG when the caller sets it) and the fake update server on a free loopback
# port, which the seeded update-server entry "update" names (ONDRIX_UPDATE_HOST_PRIMARY).
# Usage: WithDevices.sh <ondrix-fake-update-server> <command> [arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")/../../.." && pwd)
. "$here/scripts/fake-update-server.sh"
server=$1
shift
log=$(mktemp /tmp/ondrix-fake-update-server.XXXXXX)
trap 'stop_fake_update_server; rm -f "$log"' EXIT
if ! start_fake_update_server "$server" 0 "$log"; then
    echo "The fake update server did not start:" >&2
    cat "$log" >&2
    exit 1
fi
export ONDRIX_USB_BACKEND=simulator
export ONDRIX_UPDATE_HOST_PRIMARY="127.0.0.1:$fake_update_server_port"
"$@"
