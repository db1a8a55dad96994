#!/bin/bash
# `make install` as tools/install.sh does it for the Makefile: into a scratch DESTDIR the files
# land where they should and the installed engine answers; uninstall removes them; a PREFIX that
# cannot be written fails before anything is copied and leaves no directory behind; the source
# tree is left as it was. The build's own install manifest is kept as it was.
#   tools/install-tests.sh <build dir>
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "$1")
scratch=$(mktemp -d)
chmod 755 "$scratch"
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp -p "$manifest" "$scratch/manifest.saved"
restore() {
    rm -f "$manifest"
    [ -f "$scratch/manifest.saved" ] && cp -p "$scratch/manifest.saved" "$manifest"
    rm -rf "$scratch"
}
trap restore EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
tree_state() { git -C "$root" status --porcelain 2>/dev/null; }
before=$(tree_state)

dest=$scratch/dest
bash "$root/tools/install.sh" install "$build" "$dest" /usr/local >"$scratch/log" 2>&1 ||
    { cat "$scratch/log"; fail "install into DESTDIR"; }
want="usr/local/games/corvane usr/local/share/doc/corvane/README.md usr/local/share/doc/corvane/copyright usr/local/share/man/man6/corvane.6 "
got=$(cd "$dest" 2>/dev/null && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
[ "$got" = "$want" ] || fail "installed '$got' rather than '$want'"
[ -x "$dest/usr/local/games/corvane" ] &&
    printf 'uci\nisready\nposition startpos\ngo depth 3\nquit\n' | timeout 60 "$dest/usr/local/games/corvane" 2>&1 |
    grep -q '^bestmove ' || fail "the installed engine gave no bestmove"
if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$dest/usr/local/share/man/man6/corvane.6" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the installed man page: $warnings"
fi
bash "$root/tools/install.sh" uninstall "$build" "$dest" >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "uninstall"; }
left=$(find "$dest" -type f | wc -l)
[ "$left" -eq 0 ] || fail "uninstall left $left files"
[ ! -e "$dest/usr/local/share/doc/corvane" ] || fail "uninstall left share/doc/corvane"

# Unwritable: share/ is a file, so games/ could be made but share/man/man6 cannot.
bad=$scratch/bad
mkdir -p "$bad/opt/corvane" && touch "$bad/opt/corvane/share"
if bash "$root/tools/install.sh" install "$build" "$bad" /opt/corvane >"$scratch/log" 2>&1; then
    fail "install succeeded where share/ is a file"
else
    grep -q "cannot write to" "$scratch/log" || { cat "$scratch/log"; fail "no clear message for an unwritable PREFIX"; }
    [ -z "$(find "$bad" -mindepth 3 -not -path "$bad/opt/corvane/share")" ] ||
        fail "a failed install left: $(find "$bad" -mindepth 3 | tr '\n' ' ')"
fi
# And for a user who may not write there (as root, the tests run the installer as nobody).
if [ "$(id -u)" = 0 ] && command -v runuser >/dev/null && id nobody >/dev/null 2>&1 &&
    runuser -u nobody -- test -r "$root/tools/install.sh" -a -r "$build/cmake_install.cmake"; then
    mkdir -p "$scratch/rootonly"
    chmod 755 "$scratch/rootonly"
    if runuser -u nobody -- bash "$root/tools/install.sh" install "$build" "" "$scratch/rootonly/usr" >"$scratch/log" 2>&1; then
        fail "install as nobody into a root-owned folder succeeded"
    else
        grep -q "cannot write to" "$scratch/log" || { cat "$scratch/log"; fail "no clear message for nobody"; }
        [ -z "$(ls -A "$scratch/rootonly")" ] || fail "a failed install as nobody left: $(ls -A "$scratch/rootonly")"
    fi
fi

[ "$(tree_state)" = "$before" ] || fail "the source tree changed: $(tree_state)"
[ "$failures" -eq 0 ] || exit 1
echo "install-tests: passed"
