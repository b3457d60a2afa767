# Sourced by the tests that start the built program: a temporary user of its own (home, data,
# configuration and a 0700 runtime folder) in $work, so nothing of the machine's user is read or
# changed. The program started into $pid is ended and $work removed when the test exits.
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/runtime" "$work/data" "$work/config" "$work/home"
chmod 700 "$work/runtime"
export HOME="$work/home" ONDRIX_LOCAL_FOLDER="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/home/.local/share"

# Waits until the program started into $pid shows its window ("OndrixService"); false, with the
# program's log ($work/log.txt) printed, when it ends or $hang_guard_seconds pass first.
wait_for_window() {
    local deadline=$((SECONDS + hang_guard_seconds))
    while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
        xwininfo -root -tree 2>/dev/null | grep -q '"OndrixService"' && return 0
        sleep 0.1
    done
    cat "$work/log.txt"
    echo "no window titled OndrixService appeared"
    return 1
}
