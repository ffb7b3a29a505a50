#!/usr/bin/env bash
# Times orvanta-cli test grading a class: 200 submissions of a 20-case test
# file (180 correct, 15 wrong, 5 that never halt and end at their cases'
# step limit), best of RUNS runs.
#
# Usage: bench/grading.sh [ORVANTA_CLI] [RUNS]
#   ORVANTA_CLI  an optimised build of orvanta-cli (default build/orvanta-cli)
#   RUNS         timed runs (default 5)
set -euo pipefail

cli="${1:-build/orvanta-cli}"
runs="${2:-5}"
[[ -x "$cli" ]] || { echo "grading.sh: no orvanta-cli at '$cli'" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/orvanta-grading-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/class"

# The exercise: multiply the bytes at X and Y by repeated addition into the
# word at PRODUCT.
program() { # $1: the loop's add (dad d is right), $2: the end (hlt is right)
    cat <<EOF85
; multiplies X by Y by repeated addition
        .begin 2000h
        .org 2000h
start:  lxi sp,3000h
        lxi h,0
        lda X
        mov e,a
        mvi d,0
        lda Y
        ora a
        jz store
loop:   $1
        dcr a
        jnz loop
store:  shld PRODUCT
        $2
X:      db 0
Y:      db 0
PRODUCT: dw 0
EOF85
}

for i in $(seq -w 1 200); do
    if ((10#$i <= 180)); then program "dad d" "hlt"
    elif ((10#$i <= 195)); then program "inx h" "hlt"
    else program "dad d" "jmp start"
    fi >"$work/class/student$i.85"
done

{
    echo "# 20 products; the step limit keeps a program that never halts short"
    for k in $(seq 1 20); do
        x=$(((k * 37) % 256)); y=$(((k * 11) % 256))
        printf '\n[[case]]\nname = "%d x %d"\nmax_steps = 5000\n' "$x" "$y"
        printf '[case.set]\n"mem[X]" = "%02X"\n"mem[Y]" = "%02X"\n' "$x" "$y"
        printf '[case.expect]\n"word[PRODUCT]" = %d\n' "$(((x * y) & 0xFFFF))"
    done
} >"$work/class.toml"

best=""
for r in $(seq 1 "$runs"); do
    start=$(date +%s.%N)
    status=0
    "$cli" test "$work/class.toml" "$work/class" --report junit "$work/report.xml" >"$work/table.txt" || status=$?
    end=$(date +%s.%N)
    [[ $status -eq 1 ]] || { echo "grading.sh: exit status $status, expected 1" >&2; exit 1; }
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    echo "run $r: ${t} s"
    if [[ -z "$best" ]] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
done
passed=$(grep -c ' pass$' "$work/table.txt" || true)
echo "graded 200 submissions x 20 cases ($passed cases passed) on $(nproc) processors: best ${best} s (goal: under 2 s)"
