#!/usr/bin/env bash
# The desktop entry that scripts/register-link-handler.sh writes, as its two readers take it:
# xdg-open without a desktop environment (plain window managers, minimal sessions) and gio. For
# build folders whose paths need no quoting, need quoting, or carry the characters that quoting
# escapes, the entry is valid and both start the program with the link as its one argument. A
# stand-in program records its arguments.
# Usage: LinkHandlerExec.sh <source folder>
set -u
source_dir=$1
# Only a guard against a reader that never starts the program: gio returns before it runs.
hang_guard_seconds=60
link='ondrixservice:environment/Ex%20ample?v=1&w=2'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL ($case_name): $*"
    failures=$((failures + 1))
}

# A build folder whose bin/OndrixService writes its arguments, one a line, to $ONDRIX_TEST_RECORD.
make_build() {
    mkdir -p "$1/bin"
    cat >"$1/bin/OndrixService" <<'EOF'
#!/bin/sh
printf '%s\n' "$@" >"$ONDRIX_TEST_RECORD.part" && mv "$ONDRIX_TEST_RECORD.part" "$ONDRIX_TEST_RECORD"
EOF
    chmod +x "$1/bin/OndrixService"
}

# Runs a command as a session without a known desktop would: nothing names a desktop
# environment, and the session bus, which xdg-open and gio ask about, is absent without being
# started for them.
in_session() {
    env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$user/home" XDG_DATA_HOME="$user_data" \
        XDG_CONFIG_HOME="$user/config" DISPLAY="${DISPLAY:-:0}" DBUS_SESSION_BUS_ADDRESS=disabled: \
        ONDRIX_BUILD_DIR="$build" ONDRIX_TEST_RECORD="$record" "$@"
}

# Opens the link with a reader and checks that the stand-in received exactly the link.
opens() {
    local reader=$1
    shift
    rm -f "$record"
    in_session "$@" "$link" >"$work/reader.txt" 2>&1
    local code=$?
    local deadline=$((SECONDS + hang_guard_seconds))
    while [ ! -e "$record" ] && ((SECONDS < deadline)); do
        sleep 0.05
    done
    if [ "$code" -ne 0 ] || [ "$(cat "$record" 2>/dev/null)" != "$link" ]; then
        fail "$reader exited with $code; the program received: $(cat "$record" 2>/dev/null || echo nothing)"
        cat "$work/reader.txt"
    fi
}

# check <case name> <build folder name> <user data folder name> <readers that must start it>
check() {
    case_name=$1
    user=$(mktemp -d "$work/user.XXXXXX")
    build="$user/$2"
    user_data="$user/$3"
    record="$user/arguments.txt"
    mkdir -p "$user/home" "$user_data" "$user/config"
    make_build "$build"
    if ! in_session bash "$source_dir/scripts/register-link-handler.sh" >"$work/register.txt" 2>&1; then
        fail "registration failed"
        cat "$work/register.txt"
        return
    fi
    local entry="$user_data/applications/ondrixservice.desktop"
    if ! desktop-file-validate "$entry" >"$work/validate.txt" 2>&1; then
        fail "the desktop entry is not valid"
        cat "$work/validate.txt"
    fi
    echo "$case_name: $(grep '^Exec=' "$entry")"
    for reader in $4; do
        case $reader in
        xdg-open) opens xdg-open xdg-open ;;
        gio) opens gio gio open ;;
        esac
    done
}

check "no quoting" build data "xdg-open gio"
# A path that needs no quoting is the program's own.
grep -qxF "Exec=$build/bin/OndrixService %u" "$user_data/applications/ondrixservice.desktop" ||
    fail "the program's path is not written as it is"
check "a space" "my build" data "xdg-open gio"
check "quotes" "q\"uo'te" data "xdg-open gio"
check "characters escaped inside quotes" '$HOME`x`\y' data "xdg-open gio"
check "a percent sign" "100%u" data "xdg-open gio"
check "shell characters" 'a(b)&c;d#e<f>g|h*i?j~k' data "xdg-open gio"
# Where even the launcher's path needs quoting, the entry quotes the program: xdg-open without a
# desktop environment cannot read a data folder with a space at all, gio can.
check "a space in the data folder too" 'my build $x\"`' "user data" gio

if ((failures)); then
    echo "$failures failures"
    exit 1
fi
echo "every registration opens the link"
exit 0
