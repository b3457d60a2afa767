#!/usr/bin/env bash
# Registers the built program, for the current user, as the handler of "ondrixservice:" links:
# the desktop then starts it with the link as its argument, or hands the link to the running one.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ONDRIX_BUILD_DIR:-$here/build}
program=$build/bin/OndrixService
[ -x "$program" ] || { echo "build the program first: $program" >&2; exit 1; }
# The desktop starts the program from anywhere: the path must be absolute.
program=$(cd "$(dirname "$program")" && pwd)/OndrixService

data=${XDG_DATA_HOME:-$HOME/.local/share}
apps=$data/applications
# Stands in for a program whose path cannot be written bare in Exec.
launcher=$data/ondrixservice/OndrixService

# A path that every reader of Exec takes as it is. xdg-open without a known desktop splits Exec
# at white space and runs the first word as written, quotes included, so it can only start a
# program whose path needs no quoting; "%" would be read as a field code.
is_bare_path() {
    local LC_ALL=C
    [[ $1 =~ ^[A-Za-z0-9_./+,:@=-]+$ ]]
}

# A quoted Exec argument: inside the quotes '"', '`', '$' and '\' are escaped with '\', '%' is
# written '%%', and the value then escapes '\' and control characters as every string does.
quoted_exec_argument() {
    local s=$1
    s=${s//\\/\\\\}
    s=${s//\"/\\\"}
    s=${s//\`/\\\`}
    s=${s//\$/\\\$}
    s="\"${s//%/%%}\""
    s=${s//\\/\\\\}
    s=${s//$'\n'/\\n}
    s=${s//$'\t'/\\t}
    s=${s//$'\r'/\\r}
    printf '%s' "$s"
}

if is_bare_path "$program"; then
    exec_program=$program
    # A launcher from an earlier registration would only go stale.
    if [ -L "$launcher" ]; then
        rm -f "$launcher"
    fi
elif is_bare_path "$launcher"; then
    mkdir -p "$(dirname "$launcher")"
    ln -sfn "$program" "$launcher"
    exec_program=$launcher
else
    exec_program=$(quoted_exec_argument "$program")
    echo "warning: $program needs quoting in the desktop entry;" \
        "xdg-open without a desktop environment cannot start it (build in a folder without spaces)" >&2
fi

mkdir -p "$apps"
entry=$apps/ondrixservice.desktop
while IFS= read -r line || [ -n "$line" ]; do
    case $line in
    Exec=*) printf 'Exec=%s %%u\n' "$exec_program" ;;
    *) printf '%s\n' "$line" ;;
    esac
done <"$here/service/app/ondrixservice.desktop" >"$entry.tmp"
mv -f "$entry.tmp" "$entry"
if command -v update-desktop-database >/dev/null; then
    update-desktop-database "$apps" || true
fi
if command -v xdg-mime >/dev/null; then
    xdg-mime default ondrixservice.desktop x-scheme-handler/ondrixservice || true
fi
echo "registered $entry"
