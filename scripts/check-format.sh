#!/usr/bin/env bash
# Fails when a C++ file of the tree is not laid out as the root .clang-format says, and names each
# such file. Mend with: clang-format -i <file>.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
command -v clang-format > /dev/null || { echo "clang-format is not installed (scripts/install.sh)" >&2; exit 1; }

report=$(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' \
    | xargs -0 -n 40 -P 4 clang-format --dry-run --Werror 2>&1 || true)
unformatted=$(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
    printf 'not formatted (clang-format -i): %s\n' $unformatted >&2
    exit 1
fi
if [ -n "$report" ]; then
    printf '%s\n' "$report" >&2
    exit 1
fi
echo "format check: every C++ file is formatted"
