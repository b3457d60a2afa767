#!/usr/bin/env bash
# Registers the built program, for the current user, as the handler of "ondrixservice:" links:
# the desktop then starts it with the link as its argument, or hands the link to the running one.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ONDRIX_BUILD_DIR:-$here/build}
program=$build/bin/OndrixService
[ -x "$program" ] || { echo "build the program first: $program" >&2; exit 1; }

apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications
mkdir -p "$apps"
sed "s|^Exec=.*|Exec=\"$program\" %u|" "$here/service/app/ondrixservice.desktop" >"$apps/ondrixservice.desktop"
if command -v update-desktop-database >/dev/null; then
    update-desktop-database "$apps" || true
fi
if command -v xdg-mime >/dev/null; then
    xdg-mime default ondrixservice.desktop x-scheme-handler/ondrixservice || true
fi
echo "registered $apps/ondrixservice.desktop"
