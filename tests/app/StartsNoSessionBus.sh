#!/usr/bin/env bash
# The program started on an X display where no session bus runs (no address in the environment,
# no bus in the runtime folder) starts no bus of its own: once it has ended, no process that it
# started (a dbus-launch or dbus-daemon of an automatic bus start) is left running.
# Usage (on a display, e.g. through cmake/RunOnXvfb.sh): StartsNoSessionBus.sh <path of OndrixService>
set -u
program=$1
# How long the window may take before the test counts the start as hung: a loaded machine slows
# every step, so the bound only catches a hang.
hang_guard_seconds=60

command -v dbus-launch >/dev/null || {
    echo "dbus-launch is missing (scripts/install.sh installs dbus-x11): the bus start cannot be seen"
    exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/../support/ProgramHome.sh"
unset DBUS_SESSION_BUS_ADDRESS DBUS_STARTER_ADDRESS DBUS_STARTER_BUS_TYPE

# Whatever the program starts inherits its environment; only the program is given this marker
# (not this script, nor other tests running beside it), so it names the program's descendants
# even after they were handed to another parent.
marker="ONDRIX_SESSION_BUS_TEST=$$.$RANDOM.$RANDOM"
marked_processes() {
    local entry process
    # A process may end while it is read, and others' environments may be closed to us.
    for entry in $(grep -lzxF "$marker" /proc/[0-9]*/environ 2>/dev/null); do
        process=${entry%/environ}
        echo "${process#/proc/} $({ tr '\0' ' ' <"$process/cmdline"; } 2>/dev/null)"
    done
}

env "$marker" "$program" >"$work/log.txt" 2>&1 &
pid=$!
wait_for_window || exit 1
# Qt's accessibility bridge asks for the session bus, and waits for it, while the main window
# loads, before the window shows: a bus start, if any, has happened by now.
kill -TERM "$pid"
wait "$pid"
pid=
left=$(marked_processes)
if [ -n "$left" ]; then
    echo "the program has ended, and these processes it started still run:"
    echo "$left"
    # They belong to this test: they end with it.
    while read -r process _; do
        kill -TERM "$process" 2>/dev/null
    done <<<"$left"
    exit 1
fi
echo "the program started no session bus"
exit 0
