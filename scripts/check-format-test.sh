#!/usr/bin/env bash
# Shows that scripts/check-format.sh can fail: a small tree with the
# repository's .clang-format, one file formatted and one not. The check names
# the unformatted file only, --fix formats it, and the check then passes.
# Run by ctest as the test format.checkFindsUnformattedFiles.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/../.clang-format" "$work/"
mkdir -p "$work/core"
printf 'int Add(int a, int b) {\n    return a + b;\n}\n' > "$work/core/Good.cpp"
printf 'int  Sub(int a,int b){return a-b;}\n' > "$work/core/Bad.cpp"

fail() { echo "FAILED: $*"; exit 1; }
if out="$(bash "$here/check-format.sh" "$work")"; then fail "an unformatted file passed"; fi
grep -q '^core/Bad.cpp: not formatted' <<<"$out" || fail "Bad.cpp not named: $out"
if grep -q 'Good.cpp' <<<"$out"; then fail "a formatted file was named: $out"; fi
bash "$here/check-format.sh" --fix "$work"
out="$(bash "$here/check-format.sh" "$work")" || fail "still unformatted after --fix: $out"
grep -q 'return a - b;' "$work/core/Bad.cpp" || fail "--fix did not format Bad.cpp"
echo "check-format finds and fixes unformatted files"
