#!/usr/bin/env bash
# A link opened with xdg-open, in a session without a known desktop environment (plain window
# managers, minimal sessions, where browsers hand links to it), reaches the running program once
# scripts/register-link-handler.sh has registered the build: xdg-open starts the program, which
# hands the link to the running one and ends. The build is registered under the given folder
# name, which links to the build's bin folder.
# Usage (on a display, e.g. through cmake/RunOnXvfb.sh):
#   LinkHandlerReachesProgram.sh <source folder> <path of OndrixService> <build folder name>
set -u
source_dir=$1
program=$2
build_name=$3
# Only guards against a hang: a loaded machine slows every step, and the hand-over waits up to
# 20 s for a busy running program.
hang_guard_seconds=100

source "$(dirname "${BASH_SOURCE[0]}")/../support/ProgramHome.sh"
mkdir -p "$work/$build_name"
ln -s "$(cd "$(dirname "$program")" && pwd)" "$work/$build_name/bin"
# No desktop environment is known, so xdg-open takes its generic way, reading the entry itself.
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION \
    GNOME_DESKTOP_SESSION_ID MATE_DESKTOP_SESSION_ID LXQT_SESSION_CONFIG DESKTOP BROWSER
# No session bus either, and none started for xdg-open's questions about the desktop.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
# The running program logs each link that another start hands over.
export QT_LOGGING_RULES="ondrix.shell.debug=true"

if ! ONDRIX_BUILD_DIR="$work/$build_name" bash "$source_dir/scripts/register-link-handler.sh" \
    >"$work/register.txt" 2>&1; then
    echo "the registration failed:"
    cat "$work/register.txt"
    exit 1
fi
grep '^Exec=' "$XDG_DATA_HOME/applications/ondrixservice.desktop"

"$program" >"$work/running.txt" 2>&1 &
pid=$!
# A start listens for others' links on this socket before its window loads.
deadline=$((SECONDS + hang_guard_seconds))
while [ ! -S "$XDG_RUNTIME_DIR/ondrixservice-activation" ] && ((SECONDS < deadline)) &&
    kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
done
if [ ! -S "$XDG_RUNTIME_DIR/ondrixservice-activation" ]; then
    echo "the program did not come to listen for links:"
    cat "$work/running.txt"
    exit 1
fi

link="ondrixservice:handler-test/$$-$RANDOM"
timeout "$hang_guard_seconds" xdg-open "$link" >"$work/xdg-open.txt" 2>&1
code=$?
seen=0
deadline=$((SECONDS + hang_guard_seconds))
while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
    if grep -qxF "ondrix.shell: link from another start: $link" "$work/running.txt"; then
        seen=1
        break
    fi
    # xdg-open has ended, and so has the start it made: the link has arrived or never will.
    [ "$code" -ne 0 ] && break
    sleep 0.1
done
if [ "$code" -ne 0 ] || [ "$seen" != 1 ]; then
    echo "xdg-open exited with $code, and the running program received the link: $([ "$seen" = 1 ] && echo yes || echo no)"
    echo "--- xdg-open and the start it made:"
    cat "$work/xdg-open.txt"
    echo "--- the running program:"
    cat "$work/running.txt"
    exit 1
fi
echo "xdg-open handed the link to the running program"
exit 0
