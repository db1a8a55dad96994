#!/bin/bash
# The man page must render without a warning from man or groff, and carry the release number.
#   tools/check-manpage.sh <corvane.6 as the build configured it>
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
page=$1
command -v man >/dev/null || { echo "SKIPPED: man page not checked: man is missing (apt-get install man-db)"; exit 77; }
[ -f "$page" ] || { echo "manpage: no $page"; exit 1; }
version=$(head -n 1 "$root/VERSION")
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
status=0
if [ -n "$warnings" ]; then
    echo "manpage: man --warnings -l $page says:"
    echo "$warnings"
    status=1
fi
grep -q "^\.TH CORVANE 6 \"[0-9-]*\" \"Corvane $version\"" "$page" ||
    { echo "manpage: its .TH line does not name release $version"; status=1; }
MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "corvane - UCI chess engine" ||
    { echo "manpage: the rendered page lacks its NAME line"; status=1; }
[ "$status" -eq 0 ] && echo "manpage: renders cleanly, release $version"
exit "$status"
