#!/usr/bin/env bash
# Checks that the folders of src/ depend one way, by their includes, as
# src/layers.txt orders them (the file CMakeLists.txt builds the layers'
# libraries from; the messages print the order from it too).
#
# Each folder may include its own headers and those of every layer it
# builds on, directly or through others, whether written "x.h",
# "../core/x.h", "core/x.h" or <core/x.h>. Any other include of a folder of
# src/ is reported with its file and line, and so is a folder of src/ that
# has no place in src/layers.txt; either fails the check.
#
#   tools/layer_check.sh [SRC]   (default: the checkout's src/)
set -euo pipefail
src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/src}"
[ -d "$src" ] || { echo "layer check: no folder $src" >&2; exit 2; }
[ -f "$src/layers.txt" ] || { echo "layer check: no file $src/layers.txt" >&2; exit 2; }

# layer: the layers its files may include (itself and everything below it)
rules="$(awk -F: '
    /^[a-z]+:/ { below[$1] = $2; order[++n] = $1 }
    function reach(layer, seen,    parts, k, m) {
        m = split(below[layer], parts, " ")
        for (k = 1; k <= m; k++)
            if (!(parts[k] in seen)) { seen[parts[k]] = 1; out = out " " parts[k]; reach(parts[k], seen) }
    }
    END {
        for (i = 1; i <= n; i++) {
            delete seen; out = ""
            reach(order[i], seen)
            print order[i] ": " order[i] out
        }
    }' "$src/layers.txt")"

# The order as one line: "core; shapes on core; ..."
order="$(awk -F: '
    /^[a-z]+:/ {
        below = $2; gsub(/^ +| +$/, "", below); gsub(/ +/, ", ", below)
        printf "%s%s", (n++ ? "; " : ""), (below == "" ? $1 : $1 " on " below)
    }' "$src/layers.txt")"

status=0
files=0
includes=0
for dir in "$src"/*/; do
    layer="$(basename "$dir")"
    allowed="$(printf '%s\n' "$rules" | sed -n "s/^$layer: //p")"
    if [ -z "$allowed" ]; then
        echo "layer check: src/$layer has no place among the layers (see tools/layer_check.sh)" >&2
        status=1
        continue
    fi
    while IFS= read -r file; do
        files=$((files + 1))
        # file:line:target, one line per include of a folder of src/ (or of
        # the file's own folder, for a bare name)
        found="$(awk -v layer="$layer" -v names="$(ls "$src")" '
            BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; i++) known[list[i]] = 1 }
            /^[ \t]*#[ \t]*include[ \t]*["<]/ {
                line = $0
                sub(/^[ \t]*#[ \t]*include[ \t]*["<]/, "", line)
                sub(/[">].*$/, "", line)
                quoted = ($0 ~ /include[ \t]*"/)
                while (line ~ /^\.\.\//) sub(/^\.\.\//, "", line)
                if (index(line, "/") == 0) { if (quoted) print FNR ":" layer; next }
                top = substr(line, 1, index(line, "/") - 1)
                if (top in known) print FNR ":" top
            }' "$file")"
        while IFS=: read -r lineno target; do
            [ -n "$lineno" ] || continue
            includes=$((includes + 1))
            case " $allowed " in
                *" $target "*) ;;
                *)
                    echo "layer check: ${file#"$src"/}:$lineno: $layer includes $target:" \
                        "$(sed -n "${lineno}p" "$file")" >&2
                    status=1
                    ;;
            esac
        done <<<"$found"
    done < <(find "$dir" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
done

if [ "$status" -ne 0 ]; then
    echo "layer check: includes against the layers' order ($order)" >&2
    exit 1
fi
echo "layer check: $includes includes in $files files follow the layers' order ($order)"
