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
