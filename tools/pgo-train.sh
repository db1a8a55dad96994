#!/bin/bash
# The training runs of the profile-guided build: bench and perft with each instrumented tool
# of the build directory given. Writes the profiles where the build was configured to
# (CORVANE_PGO_DATA), then the stamp file "trained" there.
#   tools/pgo-train.sh <instrumented build directory> <its CORVANE_PGO_DATA directory>
# (the instrumented programs write where they were configured to; the directory is emptied first)
set -eu
dir=$1
data=$2
rm -rf "$data"
mkdir -p "$data"
for tool in "$dir"/corvane_tool "$dir"/corvane_tool_*; do
    [ -x "$tool" ] || continue
    # Searches and move generation as the engine does them; perft for the generator alone.
    "$tool" bench 8 </dev/null >/dev/null
    "$tool" perft 5 >/dev/null
    "$tool" perft 4 "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1" >/dev/null
done
touch "$data/trained"
