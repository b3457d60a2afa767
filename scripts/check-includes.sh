#!/usr/bin/env bash
# Fails when a file under contract/, framework/, platform/, records/, storage/, devicenetwork/ or
# update/ includes a header of the program (service/). Those folders build the shared libraries
# and the code they share.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

checked=()
for dir in contract framework platform records storage devicenetwork update; do
    [ -d "$dir" ] && checked+=("$dir")
done

# Every tail of a header's path ("a/b/C.h" gives "C.h", "b/C.h", "a/b/C.h") is a spelling some
# include root could resolve. A spelling that only program headers have is the program's.
declare -A program_tails other_tails
add_tails() { # <array name> <path>
    local -n tails=$1
    local path=$2
    while :; do
        tails[$path]=1
        [[ $path == */* ]] || break
        path=${path#*/}
    done
}
while IFS= read -r header; do
    add_tails program_tails "${header#service/}"
done < <(find service -name '*.h')
while IFS= read -r header; do
    add_tails other_tails "${header#./}"
done < <(find . \( -path ./service -o -path './build*' -o -path ./.deps -o -path ./.git \) -prune -o -name '*.h' -print)

failures=0
while IFS= read -r line; do
    file=${line%%:*}
    rest=${line#*:}
    number=${rest%%:*}
    [[ ${rest#*:} =~ include[[:space:]]*[\<\"]([^\>\"]+) ]] || continue
    name=${BASH_REMATCH[1]}
    folder=${file%/*}
    program_header=0
    if [ -e "$folder/$name" ]; then
        # Found beside the including file, as the compiler looks first.
        resolved=$(realpath -m "$folder/$name")
        [[ $resolved == "$here/service/"* ]] && program_header=1
    elif [ -n "${program_tails[$name]:-}" ] && [ -z "${other_tails[$name]:-}" ]; then
        program_header=1
    fi
    if [ "$program_header" = 1 ]; then
        echo "$file:$number: includes the program header \"$name\"" >&2
        failures=$((failures + 1))
    fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]*\.h(pp)?[>"]' \
    --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' --include='*.c' "${checked[@]}" || true)

if [ "$failures" -gt 0 ]; then
    echo "$failures include(s) from a library folder into the program" >&2
    exit 1
fi
echo "include check: no library folder includes a program header"
