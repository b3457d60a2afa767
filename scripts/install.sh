#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on Debian 12 (run as root).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
    build-essential cmake ninja-build pkg-config git ca-certificates python3 python3-yaml
    qtbase5-dev qtdeclarative5-dev qtquickcontrols2-5-dev libqt5svg5-dev libqt5svg5
    qml-module-qtquick2 qml-module-qtquick-controls2 qml-module-qtquick-templates2
    qml-module-qtquick-window2 qml-module-qtquick-layouts qml-module-qtgraphicaleffects
    qml-module-qttest qml-module-qt-labs-settings
    libfmt-dev nlohmann-json3-dev libtinyobjloader-dev libusb-1.0-0-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    clang libclang-rt-14-dev clang-format clang-tidy qtdeclarative5-dev-tools time
    xvfb xauth xdotool x11-utils libgl1-mesa-dri libegl1 fonts-roboto dbus dbus-x11 redis-server
    xdg-utils desktop-file-utils libglib2.0-bin appstream
)
# npm fetches the icon font when the configure step is given no offline copy; a machine that
# already has Node.js keeps its own.
command -v npm > /dev/null || packages+=(nodejs npm)

# One query for all of them: the run command calls this script at every start.
declare -A installed
while read -r package status; do
    if [ "$status" = "install ok installed" ]; then
        installed[$package]=1
    fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
exit 0
