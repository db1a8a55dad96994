#!/bin/bash
# The include layers, bottom-up: platform, base, board, eval, book, search, shell. Each folder
# of src/ may include its own headers and those of the layers below it, nothing above.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
layers=(platform base board eval book search shell)
status=0
for ((i = 0; i < ${#layers[@]}; i++)); do
    folder=${layers[i]}
    allowed=" ${layers[*]:0:i+1} "
    while IFS= read -r line; do
        file=${line%%:*}
        included=$(sed -n 's/.*#include "\([a-z_]*\)\/.*/\1/p' <<<"${line#*:}")
        if [[ "$allowed" != *" $included "* ]]; then
            echo "layers: $file includes $included/, above $folder/"
            status=1
        fi
    done < <(grep -H '#include "' "$root/src/$folder"/* || true)
done
[ "$status" -eq 0 ] && echo "layers: every folder includes only its own and lower layers"
exit "$status"
