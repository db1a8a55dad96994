#!/bin/bash
# The functional signature: `corvane_tool bench` must search exactly the node total kept in
# bench-signature, and docs/DEVELOPING.md must state that same figure. A change of search behaviour
# updates both (and says the new figure in its commit message).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$root/build/corvane_tool}
want=$(tr -d '[:space:]' <"$root/bench-signature")
got=$("$tool" bench </dev/null | sed -n 's/^bench nodes \([0-9]*\) .*/\1/p')
status=0
if [ "$got" != "$want" ]; then
    echo "signature: bench searched ${got:-nothing} nodes, bench-signature says $want"
    status=1
fi
if ! grep -q "Current bench signature: \*\*$want\*\*" "$root/docs/DEVELOPING.md"; then
    echo "signature: docs/DEVELOPING.md does not state the current bench signature $want"
    status=1
fi
[ "$status" -eq 0 ] && echo "signature: $got nodes, as pinned"
exit "$status"
