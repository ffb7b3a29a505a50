#!/usr/bin/env bash
# Checks the layering of the source folders: a file includes headers only of
# its own folder and of the folders its line below allows, and the plain C++
# folders include no Qt or QScintilla header. Prints every violation as
# FILE:LINE: ... and exits 1 when there is one.
#
# Usage: scripts/check-layers.sh [ROOT]   (ROOT: the source tree, default this
# repository). Run by ctest as the test layers.check.
set -euo pipefail

# ---------------------------------------------------------------------------
# The layers, lowest first: "folder: the folders it may include". A folder
# may always include itself; "*" allows every folder. A folder not listed is
# not checked (tests/ and bench/ are exempt on purpose); a new folder is one
# more line.
LAYERS='
diag:
isa:        diag
core:       diag isa
debuginfo:  diag
image:      diag isa
asm:        diag isa core debuginfo image
grade:      diag isa core debuginfo image asm
cli:        diag isa core debuginfo image asm grade
fuzz:       diag isa core debuginfo image asm grade cli

# Qt folders: session (the document, the editor-simulator channel, shared
# UI services) below simulator and editor, which never include each other;
# shell on top wires them.
session:    diag isa core debuginfo image asm res
simulator:  diag isa core image asm res session
editor:     diag isa core debuginfo image asm res session
shell:      diag isa core debuginfo image asm grade res session simulator editor
'

# The plain C++ folders: no Qt or QScintilla header.
PLAIN='diag isa core debuginfo image asm grade cli fuzz'
# ---------------------------------------------------------------------------

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

declare -A allowed=()
folders=()
while IFS= read -r line; do
    line="${line%%#*}"
    [[ "$line" =~ ^[[:space:]]*([A-Za-z0-9_.-]+):(.*)$ ]] || continue
    folder="${BASH_REMATCH[1]}"
    folders+=("$folder")
    read -r -a uses <<< "${BASH_REMATCH[2]}"
    allowed[$folder]=" ${uses[*]} "
done <<< "$LAYERS"

is_plain() { [[ " $PLAIN " == *" $1 "* ]]; }

# Qt headers: <QString>, <QtCore/...>, <Qsci/...>, and the lower-case
# compatibility headers such as <qglobal.h> or <qsciscintilla.h>.
qt_header='^(Q|q[a-z0-9_]*\.h$)'

violations=0
report() {
    echo "$1"
    violations=$((violations + 1))
}

for folder in "${folders[@]}"; do
    [ -d "$folder" ] || continue
    while IFS= read -r hit; do
        # hit: FILE:LINE:TEXT
        file="${hit%%:*}"
        rest="${hit#*:}"
        lineno="${rest%%:*}"
        text="${rest#*:}"
        [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\<\"]([^\>\"]+)[\>\"] ]] || continue
        header="${BASH_REMATCH[1]}"
        if is_plain "$folder" && [[ "$header" =~ $qt_header ]]; then
            report "$file:$lineno: $folder/ is plain C++ and may not include the Qt header <$header>"
            continue
        fi
        [[ "$header" == */* ]] || continue
        # The first folder named, past any ./ or ../
        path="$header"
        while [[ "$path" == ./* || "$path" == ../* ]]; do path="${path#*/}"; done
        used="${path%%/*}"
        [ "$used" != "$folder" ] || continue
        [ -d "$used" ] || continue # not a folder of this tree (a system or package header)
        [[ "${allowed[$folder]}" == *" * "* || "${allowed[$folder]}" == *" $used "* ]] && continue
        may="${allowed[$folder]# }"; may="${may% }"
        report "$file:$lineno: $folder/ may not include $used/ (it may use: ${may:-no other folder})"
    done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
                 '^[[:space:]]*#[[:space:]]*include' "$folder" || true)
done

if [ "$violations" -ne 0 ]; then
    echo "check-layers: $violations include(s) break the layering (table at the top of $0)"
    exit 1
fi
echo "check-layers: ${#folders[@]} folders checked, no violation"
