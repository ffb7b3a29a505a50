#!/usr/bin/env bash
# Shows that scripts/check-layers.sh can fail: runs it on small trees, each
# clean but for at most one include, and expects it to pass or fail.
# Run by ctest as the test layers.checkFindsViolations.
set -euo pipefail
check="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/check-layers.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
n=0
# expect pass|fail TITLE FILE TEXT: a fresh clean tree plus FILE holding TEXT.
expect() {
    local want="$1" title="$2" file="$3" text="$4"
    n=$((n + 1))
    local tree="$work/tree$n"
    mkdir -p "$tree"/{diag,isa,core,debuginfo,asm,cli,session,simulator,editor,shell,res,tests}
    printf '#pragma once\n' > "$tree/diag/Diagnostic.h"
    printf '#include "diag/Diagnostic.h"\n#include <cstdint>\n' > "$tree/isa/InstructionSet.h"
    printf '#include "isa/InstructionSet.h"\n#include "Machine.h"\n' > "$tree/core/Machine.cpp"
    printf '#include "core/Machine.h"\n#include "debuginfo/DebugInfo.h"\n' > "$tree/asm/Assembler.cpp"
    printf '#include "asm/Assembler.h"\n' > "$tree/cli/main.cpp"
    printf '#include <QWidget>\n#include "session/SourceDocument.h"\n' > "$tree/simulator/Window.cpp"
    mkdir -p "$(dirname "$tree/$file")"
    printf '%s\n' "$text" > "$tree/$file"
    local got=pass
    local output
    output="$(bash "$check" "$tree" 2>&1)" || got=fail
    if [ "$got" != "$want" ]; then
        echo "FAILED: $title: expected $want, got $got"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    elif [ "$want" = fail ] && ! grep -q "^$file:" <<< "$output"; then
        echo "FAILED: $title: the report does not name $file"
        echo "$output" | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok: $title"
    fi
}

expect pass "a clean tree passes" asm/Extra.h '#include "isa/InstructionSet.h"'
expect fail "asm may not include cli" asm/Parser.cpp '#include "cli/RunCommand.h"'
expect fail "isa may not include core" isa/InstructionSet.cpp '#include "core/Machine.h"'
expect fail "debuginfo may use diag only" debuginfo/DebugInfo.cpp '#include "isa/InstructionSet.h"'
expect fail "diag includes nothing" diag/Diagnostic.cpp '#include "asm/Lexer.h"'
expect fail "a ../ path is still an include of core" isa/Other.cpp '#include "../core/Machine.h"'
expect fail "plain folders include no Qt" core/Machine.h '#include <QString>'
expect fail "plain folders include no QScintilla" cli/Edit.h '#include <Qsci/qsciscintilla.h>'
expect fail "plain folders include no Qt compatibility header" asm/Old.h '#  include <qglobal.h>'
expect fail "plain folders include no res" core/Ids.cpp '#include "res/Commands.h"'
expect fail "a file in a subfolder counts" core/sub/Deep.cpp '#include "asm/Assembler.h"'
expect pass "a commented-out include is ignored" asm/Note.cpp '// #include "cli/RunCommand.h"'
expect pass "system and package headers are no folders" core/Tone.cpp '#include <alsa/asoundlib.h>'
expect pass "tests are exempt" tests/core/T.cpp '#include <QString>'
expect pass "unlisted folders are not checked" newqt/Bridge.cpp '#include "shell/MainWindow.h"'
expect fail "simulator and editor never include each other" simulator/Panel.cpp '#include "editor/SourceEditor.h"'
expect fail "editor never includes simulator" editor/View.cpp '#include "simulator/SimulatorWindow.h"'
expect fail "session sits below simulator" session/Doc.cpp '#include "simulator/SimulatorWindow.h"'
expect fail "nothing below shell includes shell" simulator/Win.cpp '#include "shell/MainWindow.h"'

if [ "$failures" -ne 0 ]; then
    echo "$failures of $n cases failed"
    exit 1
fi
echo "all $n cases passed"
