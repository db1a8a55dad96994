#!/bin/bash
# `make install`: copies the engine, its man page and docs under DESTDIR/PREFIX (the files are
# named in cmake/install.cmake). Every directory it would write to is checked first, so that a
# PREFIX it cannot write to fails before anything is copied.
#   tools/install.sh <build dir> <DESTDIR, may be empty> <PREFIX>
set -eu
build=$1
destdir=$2
prefix=$3
case $prefix in
/*) ;;
*) echo "install: PREFIX must be an absolute path, not '$prefix'" >&2; exit 1 ;;
esac
[ -z "$destdir" ] || destdir=$(realpath -m "$destdir")
for dir in games share/man/man6 share/doc/corvane; do
    target=$destdir$prefix/$dir
    # The deepest directory that exists must be writable for the rest to be made.
    probe=$target
    while [ ! -e "$probe" ]; do probe=$(dirname "$probe"); done
    if [ ! -d "$probe" ] || [ ! -w "$probe" ]; then
        echo "install: cannot write to $probe (for $target): nothing installed." >&2
        echo "install: choose a PREFIX you may write to (make install PREFIX=\$HOME/.local) or install as root." >&2
        exit 1
    fi
done
DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"
