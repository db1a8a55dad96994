#!/bin/bash
# `make install` and `make uninstall`: the engine, its man page and docs under DESTDIR/PREFIX
# (the files are named in cmake/install.cmake).
#   tools/install.sh install <build dir> <DESTDIR, may be empty> <PREFIX>
#   tools/install.sh uninstall <build dir> <DESTDIR, may be empty>
# Before anything is copied, each destination directory is made and written to once; if one
# cannot be, the directories just made are removed again and nothing is installed.
set -eu
action=$1
build=$2
destdir=${3:-}
[ -z "$destdir" ] || destdir=$(realpath -m "$destdir")
manifest=$build/install_manifest.txt

if [ "$action" = uninstall ]; then
    [ -f "$manifest" ] || { echo "uninstall: no $manifest: nothing was installed from this build"; exit 0; }
    while IFS= read -r file || [ -n "$file" ]; do
        [ -n "$file" ] || continue
        rm -fv "$destdir$file"
        # The docs folder is the engine's own; games/ and man6/ are shared.
        case $file in */share/doc/corvane/*) rmdir "$destdir${file%/*}" 2>/dev/null || true ;; esac
    done <"$manifest"
    rm -f "$manifest"
    exit 0
fi

prefix=$4
case $prefix in
/*) ;;
*) echo "install: PREFIX must be an absolute path, not '$prefix'" >&2; exit 1 ;;
esac
made=()
undo() {
    local i
    for ((i = ${#made[@]} - 1; i >= 0; i--)); do rmdir "${made[i]}" 2>/dev/null || true; done
}
for dir in games share/man/man6 share/doc/corvane; do
    target=$destdir$prefix/$dir
    missing=()
    probe=$target
    while [ ! -e "$probe" ]; do missing=("$probe" "${missing[@]}"); probe=$(dirname "$probe"); done
    if mkdir -p "$target" 2>/dev/null && made+=("${missing[@]}") &&
        : 2>/dev/null >"$target/.corvane-install-probe"; then
        rm -f "$target/.corvane-install-probe"
        continue
    fi
    made+=("${missing[@]}")
    undo
    echo "install: cannot write to $target: nothing installed." >&2
    echo "install: choose a PREFIX you may write to (make install PREFIX=\$HOME/.local) or install as root." >&2
    exit 1
done
DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"
