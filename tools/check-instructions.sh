#!/bin/bash
# Checks that the 32-bit flavours' own object code keeps to its instruction set.
# Usage: check-instructions.sh <flavour> <object or archive>... [<flavour> <file>...]
# Flavours:
#   any   no conditional moves (cmov, fcmov), no fcomi (P6), no MMX, no SSE
#   mmx   no SSE; must use conditional moves (shows the flavour's flags took effect)
#   sse2  must use SSE registers (shows the SSE test can see them)
set -u
sse_registers='%[xyz]mm'
mmx_registers='%mm[0-7]'
# SSE instructions that need no SSE register (the integer extensions work on MMX registers).
sse_mnemonics='^(sfence|lfence|mfence|clflush|prefetch(nta|t0|t1|t2)|[ls]dmxcsr|movnti|movntq|maskmovq|pshufw|pavg[bw]|pextrw|pinsrw|pmaxsw|pmaxub|pminsw|pminub|pmovmskb|pmulhuw|psadbw)\b'
cmov_mnemonics='^(cmov|fcmov)'

# One line per instruction: "function<TAB>instruction".
disassemble() {
    objdump -d --no-show-raw-insn "$@" |
        awk -F'\t' '/^[0-9a-f]+ <.*>:$/ { f = $0; sub(/^[^<]*</, "", f); sub(/>:$/, "", f) }
                    /^ *[0-9a-f]+:\t/ { print f "\t" $2 }'
}

failures=0
report() {  # flavour, what, matching lines
    local count
    count=$(printf '%s' "$3" | grep -c . || true)
    echo "$1: $count instruction(s) $2"
    printf '%s\n' "$3" | head -n 5 | sed 's/^/    /'
    failures=$((failures + 1))
}
forbid() {  # flavour, description, regex on the instruction, listing
    local hits
    hits=$(printf '%s\n' "$4" | awk -F'\t' -v re="$3" '$2 ~ re' || true)
    [ -z "$hits" ] || report "$1" "$2" "$hits"
}
require() {  # flavour, description, regex, listing
    if ! printf '%s\n' "$4" | awk -F'\t' -v re="$3" '$2 ~ re { found = 1 } END { exit !found }'; then
        echo "$1: no instruction $2 (flags not applied, or the check is blind)"
        failures=$((failures + 1))
    fi
}

check() {  # flavour, files...
    local flavour=$1
    shift
    local listing
    listing=$(disassemble "$@") || { echo "$flavour: objdump failed"; failures=$((failures + 1)); return; }
    local total
    total=$(printf '%s\n' "$listing" | grep -c . || true)
    if [ "$total" -lt 1000 ]; then
        echo "$flavour: only $total instructions disassembled from $*"
        failures=$((failures + 1))
        return
    fi
    # awk's regexes have no \b; spell the word ends out.
    local sse_words=${sse_mnemonics//\\b/([ \\t]|$)}
    local fcomi='^fu?comip?([ \t]|$)'
    case $flavour in
    any)
        forbid any "with a conditional move" "$cmov_mnemonics" "$listing"
        forbid any "of the P6 compare fcomi" "$fcomi" "$listing"
        forbid any "with MMX registers or emms" "$mmx_registers|^emms" "$listing"
        forbid any "with SSE registers" "$sse_registers" "$listing"
        forbid any "of SSE" "$sse_words" "$listing"
        ;;
    mmx)
        forbid mmx "with SSE registers" "$sse_registers" "$listing"
        forbid mmx "of SSE" "$sse_words" "$listing"
        require mmx "with a conditional move" "$cmov_mnemonics" "$listing"
        ;;
    sse2)
        require sse2 "with SSE registers" "$sse_registers" "$listing"
        ;;
    *)
        echo "unknown flavour $flavour"
        failures=$((failures + 1))
        ;;
    esac
    echo "$flavour: $total instructions checked"
}

flavour=""
files=()
for arg in "$@"; do
    case $arg in
    any | mmx | sse2)
        [ -z "$flavour" ] || check "$flavour" "${files[@]}"
        flavour=$arg
        files=()
        ;;
    *) files+=("$arg") ;;
    esac
done
[ -z "$flavour" ] || check "$flavour" "${files[@]}"
[ $# -gt 0 ] || { echo "usage: $0 <flavour> <file>..."; exit 2; }
[ "$failures" -eq 0 ] || { echo "FAILED: $failures check(s)"; exit 1; }
echo "all instruction-set checks passed"
