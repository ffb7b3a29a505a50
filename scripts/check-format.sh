#!/usr/bin/env bash
# Checks that every C++ source file of the repository is formatted as the
# checked-in .clang-format says. Prints the files that differ and exits 1 when
# there is one; `scripts/check-format.sh --fix` formats them in place.
#
# Usage: scripts/check-format.sh [--fix] [ROOT]   (ROOT: default this
# repository). Run by ctest as the test format.check.
set -euo pipefail
fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; shift; fi
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

tool=""
for t in clang-format-14 clang-format; do
  if command -v "$t" >/dev/null 2>&1; then tool="$t"; break; fi
done
if [ -z "$tool" ]; then
  echo "clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi

# Tracked files when this is a git checkout, else every file under the source
# folders; build output is never checked.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' ':!:build*/**')
else
  mapfile -t files < <(find . -path ./build -prune -o -path ./build-tests -prune -o \
    -path './build-*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi

if [ "$fix" = 1 ]; then
  "$tool" -i --style=file "${files[@]}"
  exit 0
fi

# One run over all files; clang-format names each file that differs.
if out="$("$tool" --style=file --dry-run -Werror "${files[@]}" 2>&1)"; then
  exit 0
fi
printf '%s\n' "$out" | grep -oE '^[^:]+\.(cpp|h):[0-9]+' | cut -d: -f1 | sort -u |
  sed 's/$/: not formatted (scripts\/check-format.sh --fix formats it)/'
exit 1
