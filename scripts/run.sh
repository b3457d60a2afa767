#!/usr/bin/env bash
# Installs what is needed, builds, and starts OndrixService.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install.sh"
bash "$here/scripts/build.sh"
program="${ONDRIX_BUILD_DIR:-$here/build}/bin/OndrixService"
if [ ! -x "$program" ]; then
    echo "Built; the program OndrixService is not part of this build yet."
    exit 0
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting OndrixService on a virtual X display (xvfb-run)."
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@"
fi
exec "$program" "$@"
