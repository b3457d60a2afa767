#!/usr/bin/env bash
# Lints the tree beyond the compiler: qmllint over the product QML and JavaScript (service/),
# and clang-tidy with the checks of the root .clang-tidy over every C++ file of the configured
# build (its compile_commands.json; the build must have run once, for the generated headers).
#   bash scripts/lint.sh [--fix] [--qml-only | --cpp-only] [build folder]
# --fix applies clang-tidy's mechanical fixes of the braces check and nothing else, and lists the
# findings of the other checks, which are mended by hand. ONDRIX_LINT_JOBS sets how many clang-tidy processes run at
# once (default: the number of cores). Prints the processor time clang-tidy took.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
fix=0
qml=1
cpp=1
build="$here/build"
for argument in "$@"; do
    case "$argument" in
    --fix) fix=1 ;;
    --qml-only) cpp=0 ;;
    --cpp-only) qml=0 ;;
    -*)
        echo "unknown option $argument" >&2
        exit 2
        ;;
    *) build=$(cd "$argument" && pwd) ;;
    esac
done
jobs=${ONDRIX_LINT_JOBS:-$(nproc)}

if ((qml)); then
    echo "== qmllint (service/)"
    # qmllint prints what it finds and exits non-zero on a syntax error; either fails the lint.
    mapfile -d '' qml_files < <(find "$here/service" \( -name '*.qml' -o -name '*.js' \) -print0 | sort -z)
    qml_log=$(mktemp)
    qml_status=0
    qmllint "${qml_files[@]}" >"$qml_log" 2>&1 || qml_status=$?
    if ((qml_status != 0)) || [ -s "$qml_log" ]; then
        cat "$qml_log"
        rm -f "$qml_log"
        echo "qmllint found problems" >&2
        exit 1
    fi
    rm -f "$qml_log"
    echo "qmllint: ${#qml_files[@]} files clean"
fi

((cpp)) || exit 0
echo "== clang-tidy (${jobs} at once)"
if [ ! -f "$build/compile_commands.json" ]; then
    echo "no $build/compile_commands.json: configure and build first" >&2
    exit 1
fi
# The project's own files: sources of the tree (not the generated ones of the build folder) and
# headers of the tree, also where a library exposes them through the build's include roots.
folders="contract|devicenetwork|framework|platform|records|service|storage|update|tests|bench"
header_filter="^$here/($folders|${build#"$here"/}/include)/"
mapfile -t sources < <(python3 - "$build/compile_commands.json" "$here" "$build" <<'EOF'
import json, sys
commands, root, build = sys.argv[1:4]
files = sorted({entry["file"] for entry in json.load(open(commands))})
for name in files:
    if name.startswith(root + "/") and not name.startswith(build + "/"):
        print(name)
EOF
)
fixes_folder=""
if ((fix)); then
    fixes_folder=$(mktemp -d)
fi

findings=$(mktemp -d)
times=$(mktemp)
# Each file's findings in a file of their own, and its processor time on a line of $times.
export build findings times fixes_folder header_filter
started=$(date +%s)
printf '%s\0' "${sources[@]}" | xargs -0 -P "$jobs" -n 1 bash -c '
    extra=()
    [ -z "$fixes_folder" ] || extra+=(-export-fixes "$fixes_folder/$(basename "$1").$$.yaml")
    /usr/bin/time -f "%U %S" -a -o "$times" \
        clang-tidy -p "$build" --quiet "${extra[@]}" "-header-filter=$header_filter" "$1" \
        >"$findings/$(echo "$1" | tr / _).txt" 2>&1 || true
' _
elapsed=$(($(date +%s) - started))
cpu=$(awk '{s += $1 + $2} END {printf "%.0f", s}' "$times")
echo "clang-tidy: ${#sources[@]} files, ${cpu} s of processor time, ${elapsed} s on the clock"

# A header included by many files is reported once per file: each finding once.
report=$(mktemp)
cat "$findings"/*.txt | grep -E '^/[^:]+:[0-9]+:[0-9]+: (warning|error):' | sort -u >"$report" || true
rm -rf "$findings" "$times"

if ((fix)); then
    # A header reached through a library's include root and by its own path is one file: its
    # fixes must name it one way, or they would be applied twice.
    # Only the braces check's fixes are kept.
    python3 - "$fixes_folder" <<'EOF'
import os, sys, yaml
folder = sys.argv[1]
for name in os.listdir(folder):
    path = os.path.join(folder, name)
    fixes = yaml.safe_load(open(path)) or {}
    kept = [d for d in fixes.get("Diagnostics") or [] if d.get("DiagnosticName") == "readability-braces-around-statements"]
    for diagnostic in kept:
        for replacement in diagnostic.get("DiagnosticMessage", {}).get("Replacements") or []:
            replacement["FilePath"] = os.path.realpath(replacement["FilePath"])
    fixes["Diagnostics"] = kept
    yaml.safe_dump(fixes, open(path, "w"))
    for diagnostic in kept:
        for replacement in diagnostic["DiagnosticMessage"].get("Replacements") or []:
            print(replacement["FilePath"], file=open(os.path.join(folder, "changed.list"), "a"))
EOF
    clang-apply-replacements "$fixes_folder"
    # The inserted braces as the rest of the code stands.
    if [ -f "$fixes_folder/changed.list" ]; then
        sort -u "$fixes_folder/changed.list" | xargs -r clang-format -i
    fi
    rm -rf "$fixes_folder"
    echo "applied the braces fixes; look at the diff"
    grep -v 'readability-braces-around-statements' "$report" | sed "s|^$here/||" || true
    rm -f "$report"
    exit 0
fi
if [ -s "$report" ]; then
    sed "s|^$here/||" "$report"
    echo "clang-tidy: $(wc -l <"$report") findings" >&2
    rm -f "$report"
    exit 1
fi
rm -f "$report"
echo "clang-tidy: clean"
