#!/bin/bash
# Starts the program as a new user would, with an empty data folder, under a virtual display:
# afterwards the folder holds the three groups with their defaults. A second start rewrites
# nothing (file times compared).
# Usage: LocalStorageFirstStart.sh <path of OndrixService>
set -u
program=$1
# How long a start may take to show its window before the test counts it as hung: a loaded
# machine can take long to bring up the X server and the program, so the bound only catches a hang.
hang_guard_seconds=60

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/runtime" "$work/config" "$work/home"
chmod 700 "$work/runtime"

# A random first display number keeps tests started at the same moment from racing for one display.
run_program() {
    env -u ONDRIX_UPDATE_HOST_PRIMARY -u ONDRIX_UPDATE_HOST_SECONDARY \
        HOME="$work/home" ONDRIX_LOCAL_FOLDER="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
        XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/home/.local/share" \
        QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=xcb_glx LIBGL_ALWAYS_SOFTWARE=1 \
        xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" \
        bash -c 'printf "%s\n%s\n" "$DISPLAY" "$XAUTHORITY" >"$1.tmp" && mv "$1.tmp" "$1"
                 echo $$ >"$2"; exec "$3"' \
        start "$work/display" "$work/program.pid" "$program" >>"$work/log.txt" 2>&1 &
    runner=$!
}

# Whether the program's main window exists on the display xvfb-run gave it.
window_shown() {
    [ -s "$work/display" ] || return 1
    local display xauthority
    { read -r display && read -r xauthority; } <"$work/display" || return 1
    DISPLAY=$display XAUTHORITY=$xauthority xdotool search --name '^OndrixService$' >/dev/null 2>&1
}

# The store is seeded or repaired while the main window loads, before the window is made: once the
# window is there, the start's storage step is done. Fails when the program ends before it.
wait_for_window() {
    local runner=$1 what=$2
    local deadline=$((SECONDS + hang_guard_seconds))
    until window_shown; do
        kill -0 "$runner" 2>/dev/null || fail "the program ended during its $what start"
        if ((SECONDS >= deadline)); then
            stop_program "$runner"
            fail "no window within ${hang_guard_seconds}s of the $what start"
        fi
        sleep 0.1
    done
}

# Ends the program by its own id; xvfb-run then stops its X server and ends.
stop_program() {
    local runner=$1
    # Until the program has started (xvfb-run may take long to bring up its server on a loaded
    # machine) or its runner has ended.
    while [ ! -s "$work/program.pid" ] && kill -0 "$runner" 2>/dev/null; do
        sleep 0.1
    done
    [ -s "$work/program.pid" ] && kill -TERM "$(cat "$work/program.pid")" 2>/dev/null
    wait "$runner" 2>/dev/null
    rm -f "$work/program.pid" "$work/display"
}

fail() {
    echo "FAIL: $*"
    echo "--- program output"
    cat "$work/log.txt"
    exit 1
}

snapshot() {
    (cd "$work/data" && find environment placement updateServer -type f -printf '%p %T@ %s\n' 2>/dev/null | sort)
}

# First start: the defaults are in place once the window stands.
run_program
pid=$runner
wait_for_window "$pid" first
stop_program "$pid"

expect_file() {
    local file=$1 text=$2
    [ -f "$work/data/$file" ] || fail "$file missing"
    [ "$(cat "$work/data/$file")" == "$text" ] || fail "$file holds '$(cat "$work/data/$file")', expected '$text'"
}
expect_file environment/.default Fenrik
expect_file environment/Fenrik AAVSaWdpZBcABnllbGxvdwQEBAABAQMBAQEDAAEAAA
expect_file environment/FenrikX4 AAVSaWdpZDIABnllbGxvdwgIDQMFAwABAQEAAAcBAQUAAAEHAAUHAAcFAQYDAQQFAwEEAwMCAAAFAQ
expect_file placement/.default Identity
expect_file placement/Identity AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA
expect_file updateServer/.default update
expect_file updateServer/update http://update.invalid:2020
expect_file updateServer/update1 http://update1.invalid:2020
[ "$(ls -A "$work/data/environment" | wc -l)" -eq 5 ] || fail "environment holds $(ls -A "$work/data/environment")"
[ "$(ls -A "$work/data/placement" | wc -l)" -eq 9 ] || fail "placement holds $(ls -A "$work/data/placement")"
[ "$(ls -A "$work/data/updateServer" | wc -l)" -eq 3 ] || fail "updateServer holds $(ls -A "$work/data/updateServer")"

# Second start: the store is in order, so nothing is written.
before=$(snapshot)
# File times can be as coarse as a second: a rewrite within the same second as the first start's
# writes would leave them as they were.
sleep 1
run_program
pid=$runner
wait_for_window "$pid" second
stop_program "$pid"
after=$(snapshot)
[ "$before" == "$after" ] || fail "the second start rewrote entries: $(diff <(echo "$before") <(echo "$after"))"
grep -q "Local storage unavailable" "$work/log.txt" && fail "the program found no storage"
echo "PASS"
