// Conditional assembly (IF ELSE ENDIF) and the expander of MACRO and REPT.
#include "asm/Assembler.h"

#include "asm/SourceScan.h"
#include "diag/KeptTexts.h"
#include "isa/Keywords.h"

using namespace sourcescan;

// IF expr / ELSE / ENDIF where a statement starts. The expression may only
// name symbols defined above: the lines it selects decide what is defined.
bool Assembler::ParseConditional() {
    // Returns false for any directive other than IF, ELSE or ENDIF, so the caller goes on with the
    // statement.
    const DirectiveId id = FindDirective(TokenText(), false);
    if (id == DirectiveId::If) {
        const int column = Column();
        RequireOperand();
        const char* at = scan_;
        const long value = ParseExpression(Resolve::Now);
        // The condition must fit a word, -65536 to 65535; any nonzero value counts as true.
        CheckFits(value, true, at);
        // The parent counts as active because this line is being assembled; active and taken both
        // follow the value.
        conditions_.push_back({value != 0, true, value != 0, lineCounter_, column});
        // When false, the rest of this line is dropped.
        if (value == 0) SkipRestOfLine();
        return true;
    }
    // ELSE and ENDIF on an assembled line need an open IF; an empty stack raises with the word
    // that was found.
    const bool isElse = id == DirectiveId::Else;
    if (!isElse && id != DirectiveId::Endif) return false;
    if (conditions_.empty())
        Throw(KindError, ErrCode::SyntaxError,
              std::string("Syntax Error: ") + (isElse ? "ELSE" : "ENDIF") + " without IF");
    if (isElse) {
        Condition& c = conditions_.back();
        if (c.sawElse)
            Throw(KindError, ErrCode::SyntaxError, "Syntax Error: a second ELSE for one IF");
        c.sawElse = true;
        c.active = false; // the IF part was taken
    } else {
        conditions_.pop_back();
    }
    return true;
}

// A line inside an IF part not taken: only IF, ELSE and ENDIF count.
void Assembler::SkipConditionalLine() {
    // Skipped IFs are not evaluated, so names inside them need not be defined. A nested IF pushes
    // a level with an inactive parent, so its own ELSE only sets sawElse and never enables lines.
    const char* p = PastBlanks(line_);
    const std::size_t n = WordLength(p);
    const DirectiveId id = FindDirective(std::string_view(p, n), false);
    // Called only while a condition is open, since back() needs a non-empty stack.
    Condition& c = conditions_.back();
    if (id == DirectiveId::If) {
        conditions_.push_back({false, false, false, lineCounter_, static_cast<int>(p - line_) + 1});
    } else if (id == DirectiveId::Else && c.parentActive) {
        if (c.sawElse) {
            SetToken(p, n);
            scan_ = p + n;
            Throw(KindError, ErrCode::SyntaxError, "Syntax Error: a second ELSE for one IF");
        }
        c.sawElse = true;
        // ELSE of a level whose parent is active turns lines on only when the IF part was not
        // taken.
        c.active = !c.taken;
    } else if (id == DirectiveId::Else) {
        c.sawElse = true;
    } else if (id == DirectiveId::Endif) {
        // ENDIF closes the innermost level, nested or not.
        conditions_.pop_back();
    }
    SkipRestOfLine();
}

// Collects the lines of a MACRO or REPT body. depth counts nested openers ("name MACRO" or REPT)
// inside the body, so only the ENDM matching the outer opener ends recording; inner ENDMs stay in
// the body. A MACRO is stored under its lowercase name, replacing any earlier one.
void Assembler::RecordLine() {
    std::string first, second;
    LineWords(line_, first, second);
    const DirectiveId id = FindDirective(first, false);
    if (FindDirective(second, false) == DirectiveId::Macro || id == DirectiveId::Rept)
        ++recording_.depth;
    if (id == DirectiveId::Endm) {
        if (recording_.depth == 0) {
            Recording done = std::move(recording_);
            recording_ = {};
            SkipRestOfLine();
            if (done.rept) {
                // Each repetition is a separate expansion with its own id, so LOCAL names differ
                // between copies.
                for (long i = 0; i < done.count; ++i)
                    QueueExpansion(done.body, {}, {});
            } else {
                macros_[ascii::Lower(done.name)] =
                    Macro{std::move(done.params), std::move(done.body)};
            }
            return;
        }
        --recording_.depth;
    }
    // Line-end characters are stripped, since body lines are queued again as text.
    std::string text(line_);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    recording_.body.push_back(std::move(text));
    SkipRestOfLine();
}

// Called with the macro name as the current token. Parameters must be identifiers and are stored
// lowercase, matching operands in any case in QueueExpansion.
void Assembler::BeginMacro() {
    recording_ = {};
    recording_.name = std::string(TokenText());
    recording_.line = lineCounter_;
    recording_.column = Column();
    if (IsMnemonic(recording_.name) || IsHeaderWord(recording_.name))
        Throw(KindError, ErrCode::SyntaxError,
              "Syntax Error: a macro cannot be named like an instruction");
    GetToken(); // MACRO
    for (std::string& p : SplitOperands(scan_)) {
        bool ok = !p.empty() && IsWordStart(p[0]);
        for (char c : p)
            ok = ok && IsWordChar(c);
        if (!ok) Throw(KindError, ErrCode::ExpectingIdentifier, KeptText::ExpectingIdentifier);
        recording_.params.push_back(ascii::Lower(p));
    }
    recording_.active = true;
    SkipRestOfLine();
}

// Returns true when the statement was handled here, and false to let the caller treat it as
// something else.
bool Assembler::ParseMacroStatement() {
    if (!fileMode_) return false; // one line has no lines to follow
    if (NextWordIs("macro")) {
        BeginMacro();
        return true;
    }
    const DirectiveId directive = FindDirective(TokenText(), false);
    if (directive == DirectiveId::Rept) {
        const int line = lineCounter_;
        const int column = Column();
        RequireOperand();
        const char* at = scan_;
        const long count = ParseExpression(Resolve::Now);
        if (count < 0 || count > 65535) {
            CheckFits(count, false, at); // names the value
            CheckFits(count, true, at);
        }
        recording_ = {};
        recording_.rept = true;
        recording_.count = count;
        recording_.line = line;
        recording_.column = column;
        recording_.active = true;
        SkipRestOfLine();
        return true;
    }
    if (directive == DirectiveId::Endm)
        Throw(KindError, ErrCode::SyntaxError, "Syntax Error: ENDM without MACRO or REPT");
    if (directive == DirectiveId::Local)
        Throw(KindError, ErrCode::SyntaxError, "Syntax Error: LOCAL outside a macro");
    if (directive == DirectiveId::Exitm) {
        if (current_line_.expansion == 0)
            Throw(KindError, ErrCode::SyntaxError, "Syntax Error: EXITM outside a macro");
        const int id = current_line_.expansion;
        // Drops the remaining queued lines of this expansion from the front of the queue.
        while (!queue_.empty() && queue_.front().expansion == id)
            queue_.pop_front();
        // exitConditions_ holds the stack size when the expansion began, recorded by
        // QueueExpansion.
        if (const auto it = exitConditions_.find(id);
            it != exitConditions_.end() && conditions_.size() > it->second)
            conditions_.resize(it->second); // IFs opened in the expansion end with it
        SkipRestOfLine();
        return true;
    }
    if (directive == DirectiveId::Include) {
        Include();
        return true;
    }
    // A macro name in any case expands it. Fewer operands than parameters are allowed, with
    // missing ones replaced by nothing; more operands raise.
    const auto it = macros_.find(ascii::Lower(TokenText()));
    if (it == macros_.end()) return false;
    const std::vector<std::string> args = SplitOperands(scan_);
    if (args.size() > it->second.params.size())
        Throw(KindError, ErrCode::SyntaxError,
              "Syntax Error: " + std::string(TokenText()) + " takes " +
                  std::to_string(it->second.params.size()) + " operand(s), given " +
                  std::to_string(args.size()));
    SkipRestOfLine();
    QueueExpansion(it->second.body, it->second.params, args);
    return true;
}

// Puts a body ahead of the lines still to come, parameters replaced by the
// operands (missing ones by nothing) and LOCAL names by names of their own.
// A bound far above what a 64 KiB program needs, low enough that a hostile
// source (REPTs nested to produce billions of lines) ends in a fraction of a
// second instead of running for seconds and holding the lines in memory.
void Assembler::CountExpandedLines(std::size_t lines) {
    // The total runs over the whole assembly and is never lowered here.
    expandedLines_ += lines;
    if (expandedLines_ > MaxExpandedLines)
        Throw(KindError, ErrCode::SyntaxError,
              "Syntax Error: macros, REPT and INCLUDE produce more than " +
                  std::to_string(MaxExpandedLines) + " lines");
}

void Assembler::QueueExpansion(const std::vector<std::string>& body,
                               const std::vector<std::string>& params,
                               const std::vector<std::string>& args) {
    // Each macro, REPT or INCLUDE level adds one to the depth of the lines it queues.
    const int depth = current_line_.depth + 1;
    if (depth > 32)
        Throw(KindError, ErrCode::SyntaxError, "Syntax Error: macros nested more than 32 deep");
    // Nested REPTs multiply: the lines a run may produce are bounded, not only
    // those waiting.
    CountExpandedLines(body.size());
    const int id = ++expansions_;
    exitConditions_[id] = conditions_.size();
    std::unordered_map<std::string, std::string> replace;
    for (std::size_t i = 0; i < params.size(); ++i)
        replace[params[i]] = i < args.size() ? args[i] : std::string();
    std::vector<QueuedLine> lines;
    for (const std::string& text : body) {
        std::string first, second;
        LineWords(text.c_str(), first, second);
        // LOCAL lines are dropped from the output. Each listed name maps to "_name_id", so LOCAL
        // loop in expansion 7 becomes _loop_7; only lines after the LOCAL line are replaced. p+5
        // steps past the word LOCAL.
        if (FindDirective(first, false) == DirectiveId::Local) {
            const char* p = PastBlanks(text.c_str());
            for (const std::string& name : SplitOperands(p + 5))
                if (!name.empty())
                    replace[ascii::Lower(name)] = "_" + name + "_" + std::to_string(id);
            continue;
        }
        std::string out;
        if (replace.empty()) {
            out = text;
        } else {
            // Words are replaced whole and in any case. Quoted text is copied unchanged, and
            // everything from the point where EndsOperand holds is copied as is.
            for (const char* p = text.c_str(); *p;) {
                if (EndsOperand(p)) {
                    out += p;
                    break;
                }
                if (*p == '\'' || *p == '"') {
                    const char q = *p;
                    out += *p++;
                    while (*p && *p != q)
                        out += *p++;
                    if (*p) out += *p++;
                    continue;
                }
                if (IsWordStart(*p)) {
                    const char* s = p;
                    while (IsWordChar(*p))
                        ++p;
                    const std::string w(s, static_cast<std::size_t>(p - s));
                    const auto r = replace.find(ascii::Lower(w));
                    out += r == replace.end() ? w : r->second;
                    continue;
                }
                out += *p++;
            }
        }
        // Lines of LineMax-1 characters or more are cut to LineMax-2.
        if (out.size() >= LineMax - 1) out.resize(LineMax - 2);
        lines.push_back({std::move(out), lineCounter_, id, depth, current_line_.file});
    }
    // Front insertion makes the expansion run next, ahead of the lines already queued.
    queue_.insert(queue_.begin(), std::make_move_iterator(lines.begin()),
                  std::make_move_iterator(lines.end()));
}
