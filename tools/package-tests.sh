#!/bin/bash
# The release packages as a user gets them: makes them (tools/package.sh), then
#   .deb      its control fields and file list, lintian, and, unpacked with dpkg-deb -x into a
#             scratch folder, both engines in a UCI session, the man page, and a short game;
#   tarball   its file list and both engines in a UCI session from the unpacked folder;
#   zip       its file list, README.txt with CR LF line ends, no DLL beyond Windows' own, and
#             each executable in a UCI session under Wine from the unpacked folder.
# The x86-64-v3 engines run only on a processor with AVX2 (one "SKIPPED:" line otherwise).
#   tools/package-tests.sh <build dir>      (JOBS: parallel compile jobs for the packages)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "$1")
version=$(head -n 1 "$root/VERSION")
packages=$build/packages
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
note() { echo "package-tests: $*"; }

bash "$root/tools/package.sh" "$build" "${JOBS:-$(nproc)}" || { echo "FAILED: make package"; exit 1; }
deb=$packages/corvane_${version}_amd64.deb
tarball=$packages/corvane-$version-linux-x86_64.tar.gz
zip=$packages/corvane-$version-windows.zip
for f in "$deb" "$tarball" "$zip"; do [ -f "$f" ] || { echo "FAILED: no $f"; exit 1; }; done
(cd "$packages" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the packages"
v3=yes
grep -qw avx2 /proc/cpuinfo && grep -qw bmi2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo ||
    { v3=no; echo "SKIPPED: the x86-64-v3 engines not run: this processor lacks AVX2, BMI2 or FMA"; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One UCI session as a GUI holds it, on the engine started by the command given: the handshake,
# options, a mate in one that has one right answer, a timed search after moves, a search that
# "stop" ends, and quit with status 0. Every reply must come within its time.
session() {
    local name=$1 line
    shift
    coproc ENGINE { "$@" 2>&1; }
    local in=${ENGINE[1]} out=${ENGINE[0]} pid=$ENGINE_PID
    say() { printf '%s\n' "$@" >&"$in"; }
    expect() { # <pattern> <seconds>: reads lines until one matches the pattern
        while IFS= read -r -t "$2" line <&"$out"; do
            line=${line%$'\r'}
            [[ $line =~ $1 ]] && return 0
        done
        echo "  $name: no line matching '$1' within $2 s (last: '${line:-}')"
        return 1
    }
    local ok=yes
    say uci
    expect '^id name Corvane' 60 && expect '^uciok$' 30 || ok=no
    [ $ok = yes ] && say "setoption name Hash value 32" "setoption name OwnBook value false" isready &&
        expect '^readyok$' 30 || ok=no
    [ $ok = yes ] && say "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1" "go depth 4" &&
        expect '^bestmove ' 60 && [[ $line == "bestmove d1d8"* ]] || { ok=no; echo "  $name: mate in one: '${line:-}'"; }
    [ $ok = yes ] && say "position startpos moves e2e4 e7e5 g1f3 b8c6" "go wtime 3000 btime 3000 winc 50 binc 50" &&
        expect '^bestmove [a-h][1-8][a-h][1-8]' 30 || ok=no
    [ $ok = yes ] && say "position startpos" "go infinite" && sleep 0.5 && say stop &&
        expect '^bestmove [a-h][1-8][a-h][1-8]' 30 || ok=no
    say quit 2>/dev/null
    exec {in}>&-
    local status=0
    wait "$pid" || status=$?
    [ $ok = yes ] && [ $status -eq 0 ] || { fail "$name: UCI session (exit status $status)"; return; }
    note "$name: UCI session passed"
}

# --- the Debian package ---
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = corvane ] && [ "$(field Version)" = "$version" ] && [ "$(field Architecture)" = amd64 ] &&
    [ "$(field Section)" = games ] || fail ".deb: control fields: $(dpkg-deb -f "$deb" Package Version Architecture Section | tr '\n' ' ')"
depends=$(field Depends)
[ -n "$depends" ] || fail ".deb: no Depends"
# The C library and the C++ run-time (libgcc-s1 is the part of it that libstdc++6 itself needs).
for dep in ${depends//,/ }; do
    case $dep in
    libc6 | libstdc++6 | libgcc-s1 | "("* | *")" | ">="* | [0-9]*) ;;
    *) fail ".deb: depends on $dep (only the C and C++ run-times are wanted): $depends" ;;
    esac
done
expected_deb="./usr/games/corvane
./usr/games/corvane-v3
./usr/share/doc/corvane/README.md
./usr/share/doc/corvane/changelog.gz
./usr/share/doc/corvane/copyright
./usr/share/lintian/overrides/corvane
./usr/share/man/man6/corvane-v3.6.gz -> corvane.6.gz
./usr/share/man/man6/corvane.6.gz"
got_deb=$(dpkg-deb --contents "$deb" | grep -v '^d' | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | sort)
[ "$got_deb" = "$expected_deb" ] || fail ".deb: its files are
$got_deb
rather than
$expected_deb"
dpkg-deb --contents "$deb" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' || fail ".deb: files not owned by root"
if command -v lintian >/dev/null; then
    # Errors and warnings (overrides, each with its reason, ship in the package).
    complaints=$(lintian --pedantic "$deb" 2>&1 | grep -E '^[EW]:')
    [ -z "$complaints" ] || fail ".deb: lintian: $complaints"
else
    echo "SKIPPED: lintian not run: apt-get install lintian"
fi
dpkg-deb -x "$deb" "$scratch/deb" || fail ".deb: dpkg-deb -x"
zcat "$scratch/deb/usr/share/doc/corvane/changelog.gz" | head -n 1 | grep -q "^corvane ($version) " ||
    fail ".deb: the changelog's first entry is not release $version"
page=$scratch/deb/usr/share/man/man6/corvane.6.gz
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] && MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "Corvane $version" ||
    fail ".deb: the man page: ${warnings:-no release $version in it}"
session ".deb corvane" "$scratch/deb/usr/games/corvane"
[ $v3 = yes ] && session ".deb corvane-v3" "$scratch/deb/usr/games/corvane-v3"
# A short game against stockfish as a GUI plays it: any illegal move, crash, stall or time loss fails.
SMOKE_GAMES=2 SMOKE_PONDER_GAMES=0 SMOKE_LEVEL_GAMES=0 SMOKE_CHESS960_GAMES=0 \
    bash "$root/tools/match/smoke.sh" "$scratch/deb/usr/games/corvane" >"$scratch/game.log" 2>&1 &&
    note ".deb corvane: two games against stockfish played cleanly" ||
    { cat "$scratch/game.log"; fail ".deb: the game against stockfish"; }

# --- the Linux tarball ---
top=corvane-$version-linux-x86_64
got_tar=$(tar -tzf "$tarball" | grep -v '/$' | sort | tr '\n' ' ')
want_tar="$top/README.md $top/copyright $top/corvane $top/corvane-v3 $top/corvane.6 "
[ "$got_tar" = "$want_tar" ] || fail "tarball: its files are '$got_tar' rather than '$want_tar'"
mkdir -p "$scratch/tar" && tar -xzf "$tarball" -C "$scratch/tar" || fail "tarball: tar -x"
for engine in corvane corvane-v3; do
    needed=$(objdump -p "$scratch/tar/$top/$engine" | sed -n 's/^ *NEEDED *//p' |
        grep -v -E '^(libc|libm|libstdc\+\+|libgcc_s|ld-linux-x86-64)\.so' | tr '\n' ' ')
    [ -z "$needed" ] || fail "tarball: $engine needs $needed beyond the C and C++ run-times"
    # Runs on systems as old as their C library 2.34 (Ubuntu 22.04, RHEL 9) and GCC 5's libstdc++.
    newest=$(objdump -T "$scratch/tar/$top/$engine" | grep -o 'GLIBC_2\.[0-9]*' | sort -t. -k2 -n | tail -n 1)
    [ "${newest#GLIBC_2.}" -le 34 ] || fail "tarball: $engine needs $newest"
done
session "tarball corvane" "$scratch/tar/$top/corvane"
[ $v3 = yes ] && session "tarball corvane-v3" "$scratch/tar/$top/corvane-v3"

# --- the Windows zip ---
top=corvane-$version-windows
exes="corvane.exe corvane_mmx.exe corvane_sse2.exe corvane_x64.exe corvane_x64_v3.exe"
got_zip=$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')
want_zip=$(for f in README.txt copyright.txt $exes; do echo "$top/$f"; done | sort | tr '\n' ' ')
[ "$got_zip" = "$want_zip" ] || fail "zip: its files are '$got_zip' rather than '$want_zip'"
unzip -q "$zip" -d "$scratch/zip" || fail "zip: unzip"
for text in README.txt copyright.txt; do
    # Every line ends in CR LF, the last one too.
    f=$scratch/zip/$top/$text
    [ -s "$f" ] && [ "$(grep -c $'\r$' "$f")" = "$(wc -l <"$f")" ] && [ "$(tail -c 1 "$f")" = "" ] ||
        fail "zip: $text has lines without CR LF"
done
for exe in $exes; do
    dlls=$(objdump -p "$scratch/zip/$top/$exe" | sed -n 's/^\tDLL Name: //p' | grep -v -i -x -E 'kernel32\.dll|msvcrt\.dll' | tr '\n' ' ')
    [ -z "$dlls" ] || fail "zip: $exe imports $dlls"
done
host=$build/windows/pipe_host.exe
have_wine() { command -v wine >/dev/null && { [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null; }; }
if ! have_wine && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "installing: wine wine32 wine64"
    { dpkg --add-architecture i386 && apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 wine wine32 wine64 >/dev/null; } ||
        echo "apt-get could not install Wine"
fi
if ! command -v wine >/dev/null || ! { [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null; } || [ ! -f "$host" ]; then
    echo "SKIPPED: the zip's executables not run: Wine with wine32 and wine64 is needed (make test sets it up)"
else
    export WINEPREFIX=$build/windows/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        rm -rf "$WINEPREFIX"
        WINEARCH=win64 timeout 600 wineboot -i >"$scratch/wineboot.log" 2>&1 && wineserver -w ||
            { cat "$scratch/wineboot.log"; fail "wineboot"; }
    fi
    wineserver -p10
    for exe in $exes; do
        [ $exe = corvane_x64_v3.exe ] && [ $v3 = no ] && continue
        # The engine on a Windows pipe, as a Windows GUI starts it; Z: is Wine's drive for /.
        path=$scratch/zip/$top/$exe
        session "zip $exe" wine "$host" "Z:${path//\//\\}"
    done
    wineserver -k 2>/dev/null
fi

[ "$failures" -eq 0 ] || { echo "FAILED: $failures package checks"; exit 1; }
echo "package-tests: passed"
