#!/bin/bash
# corvane_tool tb census over every 3- and 4-men table of a folder list, one process per
# table, JOBS at a time; prints the table of counts in the usual order and exits 1 when any
# table has an inconsistent position. The full 3- and 4-men set takes hours of processor time.
#   tools/tb-census.sh [TOOL] [TABLES] [JOBS]   (default: build/corvane_tool, ../shared/syzygy, 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$root/build/corvane_tool}
tables=${2:-$root/../shared/syzygy}
jobs=${3:-4}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
names=$(IFS=:; for folder in $tables; do ls "$folder"; done | sed -n 's/^\(K[QRBNP]*vK[QRBNP]*\)\.rtbw$/\1/p' |
        awk 'length($0) <= 5' | sort -u)
[ -n "$names" ] || { echo "tb-census: no 3- or 4-men tables in $tables" >&2; exit 2; }
status=0
printf '%s\n' $names | xargs -P "$jobs" -I{} sh -c \
  '"$0" tb census "$1" --table {} </dev/null >"$2/{}.txt" 2>/dev/null || touch "$2/{}.bad"' \
  "$tool" "$tables" "$out" || status=1
first=1
for name in $(printf '%s\n' $names | awk '{ print length($0), $0 }' | sort -n -k1,1 -k2 | cut -d' ' -f2); do
  [ "$first" = 1 ] && grep '^table ' "$out/$name.txt"
  first=0
  grep -v -e '^info' -e '^table ' "$out/$name.txt" || true
  [ -e "$out/$name.bad" ] && status=1
done
exit "$status"
