#!/usr/bin/env bash
# Checks that the folders of src/ depend one way, by their includes:
#
#   core <- shapes <- composite <- batch
#   serial reads and writes core, shapes and composite
#   module binds them all
#
# Each folder may include its own headers and those of the folders it builds
# on (the same sets CMakeLists.txt links its libraries with), whether written
# "x.h", "../core/x.h", "core/x.h" or <core/x.h>. Any other include of a
# folder of src/ is reported with its file and line, and so is a folder of
# src/ that has no place in the list below; either fails the check.
#
#   tools/layer_check.sh [SRC]   (default: the checkout's src/)
set -euo pipefail
src="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/src}"
[ -d "$src" ] || { echo "layer check: no folder $src" >&2; exit 2; }

# layer: the layers its files may include (itself first)
rules="
core: core
shapes: shapes core
composite: composite shapes core
batch: batch composite shapes core
serial: serial composite shapes core
module: module batch serial composite shapes core
"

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
    echo "layer check: includes against the layers' order (core <- shapes <- composite <- batch; serial; module)" >&2
    exit 1
fi
echo "layer check: $includes includes in $files files follow core <- shapes <- composite <- batch; serial; module"
