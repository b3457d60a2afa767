#!/usr/bin/env bash
# `cmake --install` into a temporary prefix gives a tree that runs by itself: the program and its
# libraries with their run paths, the link in bin/, the desktop entry and AppStream entry (as
# their validators take them), the icon the entry names and the udev rule. The installed program,
# started by name from the prefix's bin/, shows its window with the icon, and the libraries it
# loads are the installed ones.
# Usage (on a display, e.g. through cmake/RunOnXvfb.sh): InstalledProgramStarts.sh <build folder> <cmake>
set -u
build=$1
cmake=$2
# How long the window, and the first library use, may take before the test counts the start as
# hung: a loaded machine slows every step, so the bound only catches a hang.
hang_guard_seconds=60
libraries="OndrixDeviceNetwork OndrixStorageClient OndrixStorage OndrixUpdateClient OndrixDeviceUpdate"

source "$(dirname "${BASH_SOURCE[0]}")/../support/ProgramHome.sh"
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}

prefix="$work/prefix"
if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.txt" 2>&1; then
    cat "$work/install.txt"
    echo "FAILED: cmake --install"
    exit 1
fi

program_dir="$prefix/lib/ondrixservice"
for file in "$program_dir/OndrixService" "$prefix/share/applications/ondrixservice.desktop" \
    "$prefix/share/metainfo/com.ondrix.ondrixservice.metainfo.xml" "$prefix/lib/udev/rules.d/70-ondrix-usb.rules"; do
    [ -f "$file" ] || fail "${file#"$prefix"/} is not installed"
done
[ "$(readlink -f "$prefix/bin/OndrixService")" = "$(readlink -f "$program_dir/OndrixService")" ] ||
    fail "bin/OndrixService does not lead to lib/ondrixservice/OndrixService"
for binary in "$program_dir/OndrixService" $(printf "$program_dir/lib%s.so " $libraries); do
    [ -f "$binary" ] || { fail "${binary#"$prefix"/} is not installed"; continue; }
    readelf -d "$binary" | grep -Eq '\((RUNPATH|RPATH)\).*\[\$ORIGIN\]' ||
        fail "${binary#"$prefix"/} has no run path \$ORIGIN"
done

entry="$prefix/share/applications/ondrixservice.desktop"
desktop-file-validate "$entry" >"$work/desktop.txt" 2>&1 || { cat "$work/desktop.txt"; fail "desktop-file-validate"; }
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -n "$icon" ] || fail "the desktop entry names no icon"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the icon $icon is not installed"
appstreamcli validate --no-net "$prefix/share/metainfo/com.ondrix.ondrixservice.metainfo.xml" >"$work/appstream.txt" 2>&1 ||
    { cat "$work/appstream.txt"; fail "appstreamcli validate"; }

# The install tree only: the program by name from the prefix, no build folder on any path.
PATH="$prefix/bin:/usr/bin:/bin" OndrixService >"$work/log.txt" 2>&1 &
pid=$!
deadline=$((SECONDS + hang_guard_seconds))
wait_for_window || exit 1
xprop -name OndrixService _NET_WM_ICON 2>&1 | grep -q '^_NET_WM_ICON(CARDINAL) = ' || fail "the window has no icon"

# The entity pages read the store at start: once the default entries are seeded, the storage
# libraries are loaded.
while ((SECONDS < deadline)) && ! [ -f "$ONDRIX_LOCAL_FOLDER/environment/.default" ]; do
    sleep 0.1
done
[ -f "$ONDRIX_LOCAL_FOLDER/environment/.default" ] || fail "the store was not seeded: the storage libraries did not load"
loaded=$(grep -o '/[^ ]*libOndrix[A-Za-z]*\.so' "/proc/$pid/maps" | sort -u)
[ -n "$loaded" ] || fail "no library of the program is loaded"
for library in $loaded; do
    [ "$(dirname "$library")" = "$(readlink -f "$program_dir")" ] || fail "$library is loaded from outside the install tree"
done
[ "$failed" = 0 ] || { cat "$work/log.txt"; exit 1; }
echo "the installed program runs from $prefix with $(echo $loaded | wc -w) of its libraries loaded"
