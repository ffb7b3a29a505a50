// The statement parser and the runs: reads lines (from the source, or from
// the queue of expansions and included files), hands each statement to the
// part that does its job (AssemblerEncoder, AssemblerExpression,
// AssemblerDirectives, AssemblerMacros, AssemblerInclude), and makes a file
// run into the image, the resolved fixups and the debug information.
#include "asm/Assembler.h"

#include "asm/Listing.h"
#include "asm/SourceScan.h"
#include "diag/KeptTexts.h"
#include "isa/Keywords.h"

#include <cstdio>
#include <cstring>

using namespace sourcescan;

// Only binds the image; every run starts from Reset, so construction sets up no run state.
Assembler::Assembler(ProgramImage& image) : image_(image) {}

Assembler::~Assembler() = default;

std::string Assembler::ErrorContext() const {
    char text[64];
    // The text carries the current line counter and the scan column; snprintf keeps it inside the
    // 64-byte buffer.
    std::snprintf(text, sizeof text, "Line - %d Column - %d ", lineCounter_, Column());
    return text;
}

// In file mode a new line is fetched only when none is being scanned (scan_ null). Queued lines of
// expansions and includes go first, then the next source line. The fetched line is offered to the
// listing recorder, then to an open MACRO/REPT recording or to the skipping of controls and false
// conditional parts, before the lexer reads its first token.
int Assembler::GetToken() {
    if (fileMode_ && !scan_) {
        if (!queue_.empty()) {
            // Lines of a macro, REPT or included file carry the number of the
            // line that produced them, so errors and stepping land there.
            if (!feeding_) {
                feeding_ = true;
                // Saved only when feeding starts, so the source's own counter survives any number
                // of queued lines and is put back once the queue is empty.
                resumeLine_ = lineCounter_;
            }
            const QueuedLine& q = queue_.front();
            SetLine(q.text);
            lineCounter_ = q.line;
            current_line_ = {q.expansion, q.depth, q.file};
            queue_.pop_front();
        } else {
            if (feeding_) {
                feeding_ = false;
                lineCounter_ = resumeLine_;
                // Cleared when the queue runs dry, so source lines report no expansion, depth 0
                // and file 0.
                current_line_ = {};
            }
            if (!ReadLine(source_)) {
                endOfFile_ = true;
                // End of the source is raised as a Diagnostic with ErrCode::EndOfFile; Assemble
                // catches exactly that code to end its loop.
                Throw(Diagnostic::KindEnd, ErrCode::EndOfFile, "End of File Reached");
            }
        }
        // The recorder sees every fetched line with the location counter before its statement,
        // including lines that are then recorded or skipped.
        if (recorder_) recorder_->BeginLine(lineCounter_, line_, LocationCounter);
        // While a MACRO or REPT body is being recorded, RecordLine takes the line and the control
        // and conditional checks are not made.
        if (recording_.active) {
            RecordLine();
        } else {
            // $MOD85, $NOLIST, $TITLE(...) in the first column: controls of
            // other assemblers, ignored.
            const char* p = line_;
            // Only a '$' followed by a letter counts; a '$' with anything else is left for the
            // lexer.
            if (p[0] == '$' && IsLetter(p[1]))
                SkipRestOfLine();
            else if (!conditions_.empty() && !conditions_.back().active)
                SkipConditionalLine();
        }
    }
    return LexerBase::GetToken();
}

// A null text, or the line already loaded, is parsed as it stands, with GetToken loading the next
// line in file mode; each token that is not end of line starts one statement.
void Assembler::ParseLine(const char* text) {
    if (text && text != line_) SetLine(text);
    // Counted afresh for each line: ParseStatement uses the count to tell a first statement from a
    // later one.
    statementsOnLine_ = 0;
    for (int kind = GetToken(); kind != TK_EOL; kind = GetToken())
        ParseStatement(kind);
}

void Assembler::ParseStatement(int kind) {
    // The $ of the statement, taken before any byte of it is stored or the counter moves.
    statementStart_ = LocationCounter;
    // Labels and comments are not counted, so in 'loop: foo' the word foo is still the first
    // statement and is named as an unknown instruction.
    if (kind != TK_LABEL && kind != TK_COMMENT) ++statementsOnLine_;
    switch (kind) {
    case TK_COMMENT:
        return;
    case TK_LABEL:
        // NextWordIs ignores a following word that ends in ':', so such a word is no MACRO, EQU or
        // SET; a label followed by none of these takes the location counter.
        if (NextWordIs("macro"))
            BeginMacro();
        else if (NextWordIs("equ"))
            DefineConstant();
        else if (NextWordIs("set"))
            DefineVariable();
        else
            DefineLabel(TokenText());
        return;
    case TK_IDENTIFIER:
        // Undotted directives and header words are tried before SET, conditionals and macro
        // statements; only when all of these decline is the word an error.
        if (ParseUndottedDirective()) return;
        if (IsHeaderWord(TokenText())) {
            SkipRestOfLine();
            return;
        }
        if (NextWordIs("set")) {
            DefineVariable();
            return;
        }
        if (ParseConditional()) return;
        if (ParseMacroStatement()) return;
        // A bare EQU or SET with no name before it is a plain syntax error, not an unknown
        // instruction.
        if (const DirectiveId id = FindDirective(TokenText(), false);
            id == DirectiveId::Equ || id == DirectiveId::Set)
            Throw(KindError, ErrCode::SyntaxError, "Syntax Error");
        // After another statement on the same line an unknown word gets the short message; as the
        // first statement it is named in the error.
        if (statementsOnLine_ > 1) Throw(KindError, ErrCode::SyntaxError, "Syntax Error");
        Throw(KindError, ErrCode::SyntaxError,
              "Syntax Error: Unknown instruction " + std::string(TokenText()));
    case TK_MNEMONIC:
        // OR-ing 0x20 folds an ASCII 'M' to 'm', a cheap test before the full word compare; 'mov
        // macro' is rejected, so a macro cannot take an instruction's name.
        if (fileMode_ && (PeekChar() | 0x20) == 'm' && NextWordIs("macro"))
            Throw(KindError, ErrCode::SyntaxError,
                  "Syntax Error: a macro cannot be named like an instruction");
        ParseInstruction();
        return;
    case TK_DIRECTIVE:
        // An empty directive name with digits after the point (.8085) is skipped when
        // FindDirective classes that digit run, measured by strspn, as a header word.
        if (TokenText().empty() &&
            IsHeaderWord(std::string_view(scan_, std::strspn(scan_, "0123456789")))) {
            SkipRestOfLine(); // .8085
            return;
        }
        if (const DirectiveId id = FindDirective(TokenText(), true); id != DirectiveId::None) {
            ParseDirective(id);
            return;
        }
        Throw(KindError, ErrCode::IllegalDirective, "Illegal directive");
    default:
        Throw(KindError, ErrCode::SyntaxError, "Syntax Error");
    }
}

// A label takes the location counter where it is read; any existing name, whether label, constant
// or variable, makes it a duplicate.
void Assembler::DefineLabel(std::string_view name) {
    if (symbols_.Lookup(name)) Throw(KindError, ErrCode::DuplicateSymbol, "Duplicate Symbol");
    if (!symbols_.Add(name, LocationCounter, SymbolTable::Kind::Label))
        Throw(KindError, ErrCode::SymbolTableOverflow, "Internal error - Symbol Table overflow");
}

void Assembler::DefineConstant() {
    // The name is copied before GetToken, since the next token replaces the text TokenText views.
    const std::string name(TokenText());
    if (symbols_.Lookup(name)) Throw(KindError, ErrCode::DuplicateSymbol, "Duplicate Symbol");
    GetToken(); // EQU
    RequireOperand();
    const char* at = scan_;
    // Resolve::Now: every name in the value must already be defined; at marks the operand for
    // CheckFits to point at.
    const long value = ParseExpression(Resolve::Now);
    CheckFits(value, true, at);
    if (!symbols_.Add(name, static_cast<std::uint16_t>(value)))
        Throw(KindError, ErrCode::SymbolTableOverflow, "Internal error - Symbol Table overflow");
}

void Assembler::DefineVariable() {
    const std::string name(TokenText());
    // An existing name may be given a new value by SET only when its index was recorded as a
    // variable; constants and labels cannot.
    if (symbols_.Lookup(name) && !variables_.count(symbols_.LastIndex()))
        Throw(KindError, ErrCode::DuplicateSymbol, "Duplicate Symbol");
    GetToken(); // SET
    RequireOperand();
    const char* at = scan_;
    const long value = ParseExpression(Resolve::Now);
    CheckFits(value, true, at);
    // Looked up again after the expression, so LastIndex refers to this name and not to one the
    // expression looked up.
    if (symbols_.Lookup(name)) {
        const int i = symbols_.LastIndex();
        if (!variables_.count(i)) Throw(KindError, ErrCode::DuplicateSymbol, "Duplicate Symbol");
        symbols_.SetValue(i, static_cast<std::uint16_t>(value));
        return;
    }
    if (!symbols_.Add(name, static_cast<std::uint16_t>(value)))
        Throw(KindError, ErrCode::SymbolTableOverflow, "Internal error - Symbol Table overflow");
    // The new symbol's index is taken as Count() - 1; recording it lets later SETs change its
    // value.
    variables_.insert(symbols_.Count() - 1);
}

char Assembler::PeekChar() const {
    if (!scan_) return '\0';
    return *PastBlanks(scan_);
}

char Assembler::PeekNext() const {
    if (!scan_) return '\0';
    const char* p = PastBlanks(scan_);
    // At the end of the line p[0] is the terminator, so nothing past it is read.
    return *p ? p[1] : '\0';
}

bool Assembler::NextWordIs(std::string_view word) const {
    if (!scan_) return false;
    const char* p = PastBlanks(scan_);
    const std::size_t n = WordLength(p);
    // A word directly followed by ':' is a label, so 'equ:' never matches.
    return p[n] != ':' && SameWord(p, n, word);
}

void Assembler::RequireOperand() {
    const char c = PeekChar();
    // End of line, ';', '#' and '//' all begin at most a comment, so each counts as a missing
    // operand.
    if (c == '\0' || c == ';' || c == '#' || (c == '/' && PeekNext() == '/')) {
        SetToken(scan_, 0); // the column right after the word or comma before
        Throw(KindError, ErrCode::ExpectingNumber, KeptText::ExpectingNumber);
    }
}

void Assembler::PointAtOperand() {
    scan_ = PastBlanks(scan_);
    SetToken(scan_, 0);
}

void Assembler::SkipRestOfLine() {
    // scan_ is left on the terminator, so the next token is end of line.
    if (scan_) scan_ += std::strlen(scan_);
}

// Returns all run state to its start: symbols, fixups, SET indexes, open IFs, queued lines,
// recording, macros and their counters, included files and the start-address rule; the line
// counter restarts at 1 and the location counter at 0.
void Assembler::Reset() {
    symbols_.Clear();
    lineCounter_ = 1;
    ResetLexer();
    LocationCounter = 0;
    fixups_.clear();
    variables_.clear();
    conditions_.clear();
    queue_.clear();
    feeding_ = false;
    current_line_ = {};
    recording_ = {};
    macros_.clear();
    expansions_ = 0;
    expandedLines_ = 0;
    exitConditions_.clear();
    files_.clear();
    pastEnd_ = false;
    undottedOrg_ = false;
    begin_ = false;
    firstInstruction_.reset();
}

// Called on success and on error alike; clearing fileMode_ keeps a later AssembleLine from reading
// a source file.
void Assembler::CloseRun() {
    source_.Close();
    debug_.Close();
    fileMode_ = false;
}

void Assembler::Assemble(const std::string& path, const std::string& debugPath) {
    Reset();
    // Written ranges are cleared only here; AssembleLine adds to them.
    image_.ClearWrittenRanges();
    try {
        if (path.empty()) Throw(KindError, ErrCode::EmptyFileName, "Empty file name");
        if (!source_.Open(path))
            Throw(KindError, ErrCode::CannotOpenFile, "Error could not open file");
        debugName_ = debugPath.empty() ? path + ".debug" : debugPath;
        if (writeDebug_) debug_.Open(debugName_, DebugInfo::Mode::Write);
        fileMode_ = true;
        endOfFile_ = false;
        // The main source is file index 0, with parent -1.
        files_.push_back({path, -1});
        // A zero default origin leaves the counter at 0 and the start address untouched.
        if (origin_ != 0) {
            LocationCounter = origin_;
            image_.SetStartAddress(origin_);
        }

        while (!endOfFile_) {
            try {
                ParseLine(nullptr);
            } catch (const Diagnostic& e) {
                // Only EndOfFile, raised at the end of the source or by END, ends the loop; any
                // other diagnostic leaves the run.
                if (e.GetCode() != ErrCode::EndOfFile) throw;
                ++lineCounter_;
                endOfFile_ = true;
            }
        }
        // A MACRO or REPT still recording is reported at the line and column where it began, not
        // at the end of the file.
        if (recording_.active)
            throw Diagnostic(KindError, ErrCode::SyntaxError,
                             "Line - " + std::to_string(recording_.line) + " Column - " +
                                 std::to_string(recording_.column) + " Syntax Error: " +
                                 (recording_.rept ? "REPT" : "MACRO") + " without ENDM",
                             recording_.line, recording_.column);
        if (!conditions_.empty()) {
            // With several IFs open the outermost one is named, and the line counter moves to it
            // as well.
            const Condition& c = conditions_.front();
            lineCounter_ = c.line;
            throw Diagnostic(KindError, ErrCode::SyntaxError,
                             "Line - " + std::to_string(c.line) + " Column - " +
                                 std::to_string(c.column) + " Syntax Error: IF without ENDIF",
                             c.line, c.column);
        }
        // Fixups are resolved only after the last line, when every label further down has been
        // defined.
        ResolveFixups();
        // Example: a file with ORG 100h and no .begin whose first instruction stands at 0105h
        // starts at 0105h.
        if (undottedOrg_ && !begin_ && firstInstruction_)
            image_.SetStartAddress(*firstInstruction_);
        debug_.Finish();
        if (recorder_) {
            // The lines after .end belong in a listing too.
            for (int line = lineCounter_; ReadLine(source_); ++line)
                recorder_->BeginLine(line, line_, LocationCounter);
            // Finish receives the final location counter.
            recorder_->Finish(LocationCounter);
        }
    } catch (const Diagnostic& e) {
        // The diagnostic is kept for GetLastError before it is passed on; files are closed on both
        // paths.
        CloseRun();
        lastError_ = e;
        throw;
    }
    CloseRun();
}

// Runs outside file mode: GetToken reads no further line, no debug line is written, and no fixups
// are resolved, so a name defined later cannot be patched. Reset also drops the symbols of any
// earlier run.
void Assembler::AssembleLine(std::uint16_t address, const std::string& text) {
    Reset();
    LocationCounter = address;
    ParseLine(text.c_str());
}
