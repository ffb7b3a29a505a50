#pragma once

#include "asm/Lexer.h"
#include "asm/SymbolTable.h"
#include "debuginfo/DebugInfo.h"
#include "diag/Diagnostic.h"
#include "isa/InstructionSet.h"
#include "isa/ProgramImage.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class ListingRecorder;
enum class DirectiveId : std::uint8_t;

// Register masks; an allowed set is a sum of masks, or AnyRegister.
enum RegisterMask : unsigned {
    R_A = 0,
    R_B = 2,
    R_C = 4,
    R_D = 8,
    R_E = 16,
    R_H = 32,
    R_L = 64,
    R_SP = 128,
    R_PSW = 256,
    R_M = 512,
};
constexpr unsigned AnyRegister = 1;
constexpr unsigned PairsSp = R_B + R_D + R_H + R_SP;   // lxi inx dcx dad
constexpr unsigned PairsPsw = R_B + R_D + R_H + R_PSW; // push pop
constexpr unsigned PairsBd = R_B + R_D;                // stax ldax

// A field whose expression names a symbol not yet defined: its line is kept
// and the expression evaluated again after the last line.
struct Fixup {
    std::string line;         // the source line as read
    std::uint16_t offset = 0; // where the expression starts in it
    std::uint16_t at = 0;     // the field's first byte
    std::uint16_t dollar = 0; // $ of the statement
    bool word = false;        // two bytes, low first; else one
    bool plain = false;       // a lone number: wraps as it always did
    int lineNo = 0;
    // A word field holding one name (most forward jumps): kept without its
    // line, resolved by the name alone.
    std::string name;
    int column = 0;
};

// The assembler, bound once to the program image it writes (the machine, in
// the program). A single pass: every statement is stored when read; 16-bit
// address operands may name later labels and are patched after the last
// line. Both runs raise Diagnostic on the first error.
class Assembler : public Lexer {
public:
    explicit Assembler(ProgramImage& image);
    ~Assembler() override;
    Assembler(const Assembler&) = delete;
    Assembler& operator=(const Assembler&) = delete;

    // Assembles a source file into the image and writes its debug
    // information to debugPath (path + ".debug" when empty). The image's
    // written ranges are cleared first.
    virtual void Assemble(const std::string& path, const std::string& debugPath = {});
    // Assembles one line at address (no file, no debug record, no patching);
    // its bytes add to the image's written ranges.
    void AssembleLine(std::uint16_t address, const std::string& text);

    const std::string& GetDebugName() const { return debugName_; }
    // Why the last file run could not read its source (after "Error could
    // not open file"): the system's text, "not a regular file" or a size.
    const std::string& SourceFailureReason() const { return source_.FailureReason(); }
    const Diagnostic& GetLastError() const { return lastError_; }
    const SymbolTable& Symbols() const { return symbols_; }
    // For exports: file runs report their lines and bytes to recorder (not
    // owned; nullptr: none), and write no debug information when off.
    void SetListingRecorder(ListingRecorder* recorder) { recorder_ = recorder; }
    void SetDebugOutput(bool on) { writeDebug_ = on; }
    // Where a program without ORG is placed (and starts) in file runs.
    void SetDefaultOrigin(std::uint16_t address) { origin_ = address; }
    std::uint16_t DefaultOrigin() const { return origin_; }
    // Where relative INCLUDE names of the main source are found when it is
    // assembled from a copy elsewhere (an editor's unsaved text); empty:
    // beside the source.
    void SetIncludeFolder(std::string folder) { includeFolder_ = std::move(folder); }

    // Lexer hooks.
    int GetToken() override;
    // "Line - %d Column - %d "
    std::string ErrorContext() const override;
    bool IsMnemonic(std::string_view word) override;

protected:
    static constexpr int KindError = Diagnostic::KindError;

    // text == nullptr: the next line of the source file (file mode).
    virtual void ParseLine(const char* text);
    void ParseStatement(int kind);
    void ParseInstruction();
    void ParseDirective(DirectiveId id);
    void DefineLabel(std::string_view name);

    // Directives as other assemblers write them (ORG, EQU, DB, DW, DS, END
    // without the point), taken only where a statement starts. False when the
    // identifier just read starts no such statement.
    bool ParseUndottedDirective();
    // name EQU value, or name: EQU value; the name is the current token.
    void DefineConstant();
    void StoreString();
    // name SET value: a symbol that later SETs may change.
    void DefineVariable();
    static bool IsHeaderWord(std::string_view word);
    void SkipRestOfLine();
    // The place of errors becomes the operand ahead (blanks skipped).
    void PointAtOperand();
    bool ParseConditional();
    bool ParseMacroStatement();
    void BeginMacro();
    void RecordLine();
    void Include();
    void CountExpandedLines(std::size_t lines);
    void QueueExpansion(const std::vector<std::string>& body,
                        const std::vector<std::string>& params,
                        const std::vector<std::string>& args);
    void SkipConditionalLine();
    bool QuoteStartsExpression() const;
    // Whether the next word on the line is word (case ignored) and no label.
    bool NextWordIs(std::string_view word) const;
    // The first non-blank character left on the line, without consuming it.
    char PeekChar() const;
    // The character after that one.
    char PeekNext() const;
    // An operand of an undotted directive must stand on the directive's line:
    // a missing one is reported where it belongs, not on the next line.
    void RequireOperand();

    unsigned ParseRegister(std::string_view word, unsigned allowed);
    unsigned RegisterCode(unsigned mask);
    unsigned ExpectRegister(unsigned allowed);
    std::string_view ExpectIdentifier();
    [[noreturn]] void ThrowMissingOperand(const char* before, int kind, int code);
    void ExpectComma();

    long Evaluate(std::string_view text, int kind, bool forbidForward);
    long EvaluateNext(bool forbidForward);
    std::uint8_t EvaluateByte();

    // Every byte of a statement is stored through here.
    void Store(std::uint16_t address, std::uint8_t value);
    void StoreOpcodeByte(std::uint16_t address, std::uint8_t opcode, std::uint8_t operand);
    void StoreOpcodeWord(std::uint16_t address, std::uint8_t opcode, std::uint16_t operand);

    // Expressions, read from the scan position up to the first character
    // that continues none. Pass: a symbol not yet defined counts 0 and sets
    // pending_; Final: it is an unresolved symbol; Now: it must be defined
    // above (ORG, DS, EQU, SET, IF, REPT).
    enum class Resolve { Pass, Final, Now };
    long ParseExpression(Resolve mode);
    long ExprOr();
    long ExprAnd();
    long ExprNot();
    long ExprAdd();
    long ExprMul();
    long ExprUnary();
    long ExprPrimary();
    // Throws text with the place of length characters at p.
    [[noreturn]] void ThrowAt(const char* p, std::size_t length, int code, std::string_view text);
    // The word operator at the scan position (case ignored), consumed.
    bool TakeWord(std::string_view word);
    // An operand for a field of one or two bytes stored at at: checked
    // against the field, or kept for the end when it names a later symbol.
    long FieldOperand(std::uint16_t at, bool word, bool plainWraps = false);
    void CheckFits(long value, bool word, const char* at);
    // Moves the location counter over length bytes of the statement at it;
    // bytes past FFFFh are an error at the statement.
    void Advance(unsigned length);
    void CheckRoom(std::uint16_t at, unsigned length);
    void ResolveFixups();

    void Reset();
    void CloseRun();

    std::uint16_t LocationCounter = 0;

private:
    ProgramImage& image_;
    std::string debugName_;
    SourceReader source_;
    bool endOfFile_ = false;
    bool fileMode_ = false;
    Diagnostic lastError_;
    DebugInfo debug_;
    InstructionSet instructionSet_;
    const OpcodeEntry* current_ = nullptr; // entry of the last mnemonic word
    SymbolTable symbols_;
    std::vector<Fixup> fixups_;
    std::uint16_t dollar_ = 0; // $ of the expression being read
    std::uint16_t statementStart_ = 0;
    int statementsOnLine_ = 0;
    Resolve mode_ = Resolve::Pass;
    bool pending_ = false;              // the last expression named a later symbol
    const char* pendingName_ = nullptr; // where the first such name stands
    bool plainNumber_ = false;          // the last expression was one number
    int exprTerms_ = 0;
    int exprDepth_ = 0;
    // The location counter passed FFFFh at the end of the last statement;
    // the next byte stored there is an error.
    bool pastEnd_ = false;
    std::uint16_t origin_ = 0;
    std::unordered_set<int> variables_; // symbol indexes defined by SET
    struct Condition {
        bool active;       // lines are assembled
        bool parentActive; // the enclosing part is assembled
        bool taken;        // the IF part was (its ELSE part is not)
        int line;
        int column;
        bool sawElse = false;
    };
    std::vector<Condition> conditions_;
    // Lines of expansions and included files, read before the source's next.
    struct QueuedLine {
        std::string text;
        int line;      // the source line that produced it
        int expansion; // 0: none
        int depth;
        int file; // index into files_
    };
    struct LineOrigin {
        int expansion = 0;
        int depth = 0;
        int file = 0;
    };
    std::deque<QueuedLine> queue_;
    bool feeding_ = false;
    int resumeLine_ = 0;
    LineOrigin current_line_;
    struct Macro {
        std::vector<std::string> params; // lower-cased
        std::vector<std::string> body;
    };
    std::unordered_map<std::string, Macro> macros_; // lower-cased name
    struct Recording {
        bool active = false;
        bool rept = false;
        long count = 0;
        std::string name;
        std::vector<std::string> params;
        std::vector<std::string> body;
        int depth = 0;
        int line = 0;
        int column = 0;
    };
    Recording recording_;
    int expansions_ = 0;
    static constexpr std::size_t MaxExpandedLines = 100000;
    std::size_t expandedLines_ = 0; // produced by expansions and includes in this run
    std::unordered_map<int, std::size_t> exitConditions_; // expansion -> IFs open before it
    struct SourceFile {
        std::string path;
        int parent;
    };
    std::vector<SourceFile> files_;
    // Start address rule of the undotted ORG: a file run that used it and no
    // .begin starts at its first instruction.
    bool undottedOrg_ = false;
    bool begin_ = false;
    std::optional<std::uint16_t> firstInstruction_;
    ListingRecorder* recorder_ = nullptr;
    bool writeDebug_ = true;
    std::string includeFolder_;
};
