#!/usr/bin/env bash
# Fetches the Material Design Icons font package (@mdi/font 2.4.85) from the npm registry into
# <repo>/.deps/mdi-font/. The configure step runs it when no offline copy is given
# (ONDRIX_MDI_FONT_DIR) and takes the font file and the glyph table's CSS from there. Skips the
# download when the unpacked package is already present.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
version=2.4.85
deps="$here/.deps"
dest="$deps/mdi-font"
stamp="$dest/.version"

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] \
    && [ -f "$dest/package/fonts/materialdesignicons-webfont.ttf" ] \
    && [ -f "$dest/package/css/materialdesignicons.css" ]; then
    exit 0
fi

mkdir -p "$deps"
work=$(mktemp -d "$deps/mdi-font.XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v npm >/dev/null || { echo "npm is missing (scripts/install.sh installs it)" >&2; exit 1; }
(cd "$work" && npm pack --silent "@mdi/font@$version" >/dev/null)
tarball=$(ls "$work"/*.tgz)
mkdir -p "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
test -f "$work/unpacked/package/fonts/materialdesignicons-webfont.ttf"
test -f "$work/unpacked/package/css/materialdesignicons.css"
echo "$version" > "$work/unpacked/.version"
rm -rf "$dest"
mv "$work/unpacked" "$dest"
echo "mdi-font: @mdi/font $version unpacked into $dest"
