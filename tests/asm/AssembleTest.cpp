/*
 * Checks the Assembler against a Machine it writes into. Each test writes a source into a
 * directory of its own and assembles it. It then looks at the bytes in memory, at the .debug file
 * beside the source (address and source line pairs, each followed by a blank) and at the
 * Diagnostic thrown on failure with its code, message, line and column. One Machine and one
 * Assembler serve a whole test, so later runs in a test see the memory and last error of earlier
 * ones. AssembleLine, the single-line form, is checked too, and the last group checks how macro
 * and include lines map back to their source line.
 */
#include "asm/Assembler.h"
#include "asm/ProgramExport.h"
#include "core/Machine.h"
#include "debuginfo/DebugInfo.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads a file in binary mode, so CR LF and other bytes come back exactly as written.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Gives each test a fresh directory, a reset Machine and an Assembler bound to it; TearDown
// removes the directory with every source and .debug file in it.
class AssembleTest : public testing::Test {
protected:
    void SetUp() override {
        // The directory is named after the test, so tests never share files; removing it first
        // clears whatever an interrupted earlier run left there.
        dir_ =
            fs::path(testing::TempDir()) /
            ("asm_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A reset memory is what the empty-source test expects to read back as all zeros.
        machine_->Reset();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes the text in binary mode, so line ends such as \r\n reach the assembler unchanged, and
    // returns the path; it also plants stale or decoy .debug files.
    std::string Source(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The exception of a failing file run.
    Diagnostic Failure(const std::string& path) {
        // Assembles expecting a throw; when none comes the test is marked failed and a default
        // Diagnostic (code 0) is returned, so the caller's checks fail on its fields instead of
        // the test stopping.
        try {
            parser_.Assemble(path);
        } catch (const Diagnostic& e) {
            return e;
        }
        ADD_FAILURE() << "assembled without error: " << path;
        return {};
    }

    fs::path dir_;
    // Kept on the heap and declared before parser_, because members are built in declaration order
    // and parser_ binds to *machine_ when it is built.
    std::unique_ptr<Machine> machine_ = std::make_unique<Machine>();
    Assembler parser_{*machine_};
};

TEST_F(AssembleTest, WritesOneRecordPerInstructionByteExact) {
    const auto path =
        Source("prog.85", "mvi a,1\n\nhlt\r\nlabel: .db 100h, 1 ; data has no record\n"
                          "nop nop\n.org 1\nxchg");
    parser_.Assemble(path);
    // The debug file name is the source path with .debug appended.
    EXPECT_EQ(parser_.GetDebugName(), path + ".debug");
    EXPECT_EQ(ReadAll(path + ".debug"), "0 1 2 3 3 5 4 5 1 7 ");
    EXPECT_EQ(machine_->memory[0], 0x3E);
    EXPECT_EQ(machine_->memory[1], 0xEB); // .org back: the later instruction wins
    EXPECT_EQ(machine_->memory[2], 0x76);
    EXPECT_EQ(machine_->memory[0x100], 0x01);
}

TEST_F(AssembleTest, UndottedDataLinesMapToTheirFirstAddress) {
    // DB and DW lines get a record like instructions; ORG, EQU and DS none.
    const auto path =
        Source("data.85", "ORG 10H\nN EQU 3\nDB 1, 2\nDS N\nDW 5\nlabel: db 'x'\nORG 20H\nnop\n");
    parser_.Assemble(path);
    EXPECT_EQ(ReadAll(path + ".debug"), "16 3 21 5 23 6 32 8 ");

    // A single line takes the undotted DB too: a two-character string and a 0 give three bytes.
    parser_.AssembleLine(0x3000, "DB 'OK', 0");
    EXPECT_EQ(machine_->memory[0x3000], 'O');
    EXPECT_EQ(machine_->memory[0x3001], 'K');
    EXPECT_EQ(machine_->memory[0x3002], 0);
    // END in a single line is raised as EndOfFile, placed at column 1.
    try {
        parser_.AssembleLine(0x3000, "END");
        ADD_FAILURE() << "no error";
    } catch (const Diagnostic& e) {
        EXPECT_EQ(e.GetCode(), ErrCode::EndOfFile);
        EXPECT_EQ(e.GetMessage(), "Line - 1 Column - 1 Pseudo end of File reached.");
    }
}

// A stale .debug file is replaced by an empty one, and no byte of memory is written.
TEST_F(AssembleTest, EmptySourceSucceedsWithEmptyDebugFile) {
    const auto path = Source("empty.85", "");
    Source("empty.85.debug", "stale records 1 2 ");
    parser_.Assemble(path);
    EXPECT_EQ(ReadAll(path + ".debug"), "");
    // ASSERT stops at the first nonzero address instead of reporting thousands of them.
    for (int a = 0; a < 65536; ++a)
        ASSERT_EQ(machine_->memory[a], 0) << a;
}

TEST_F(AssembleTest, ErrorKeepsEarlierBytesAndRecordsAndIsKeptAsLastError) {
    const auto path = Source("bad.85", "nop\nnop\nnop\nnop\nnop\nmvi a,7\n  mov m,m\nhlt\n");
    const Diagnostic e = Failure(path);
    EXPECT_EQ(e.GetMessage(), "Line - 7 Column - 9  Both operands cannot be memory location ");
    EXPECT_EQ(e.GetCode(), ErrCode::IllegalRegister);
    EXPECT_EQ(machine_->memory[5], 0x3E);
    EXPECT_EQ(machine_->memory[6], 0x07);
    EXPECT_EQ(ReadAll(path + ".debug"), "0 1 1 2 2 3 3 4 4 5 5 6 7 7 ");
    EXPECT_EQ(parser_.GetLastError().GetMessage(), e.GetMessage());

    // A later successful run leaves the last error; a new run starts clean.
    parser_.Assemble(Source("good.85", "x: nop\n"));
    parser_.Assemble(Source("good2.85", "x: nop\n"));
    EXPECT_EQ(parser_.GetLastError().GetCode(), ErrCode::IllegalRegister);
}

TEST_F(AssembleTest, SourcePathErrors) {
    struct Case {
        std::string path;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"", ErrCode::EmptyFileName, "Line - 1 Column - 0 Empty file name"},
        {(dir_ / "missing.85").string(), ErrCode::CannotOpenFile,
         "Line - 1 Column - 0 Error could not open file"},
        {dir_.string(), ErrCode::CannotOpenFile, "Line - 1 Column - 0 Error could not open file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Diagnostic e = Failure(c.path);
        EXPECT_EQ(e.GetKind(), 1);
        EXPECT_EQ(e.GetCode(), c.code);
        EXPECT_EQ(e.GetMessage(), c.message);
        EXPECT_EQ(e.GetLine(), 1);
        EXPECT_EQ(e.GetColumn(), 0);
        // Each of these failures also becomes the parser's last error.
        EXPECT_EQ(parser_.GetLastError().GetMessage(), c.message);
    }
}

// A directory in the .debug file's place makes it unopenable; the error names that file and
// carries no source place, so line and column stay -1.
TEST_F(AssembleTest, DebugFileThatCannotBeWritten) {
    const auto path = Source("prog.85", "nop\n");
    fs::create_directory(path + ".debug");
    const Diagnostic e = Failure(path);
    EXPECT_EQ(e.GetCode(), ErrCode::CannotOpenFile);
    EXPECT_EQ(e.GetMessage(),
              "CdebugData::Error could not open debug info file <" + path + ".debug>");
    EXPECT_EQ(e.GetLine(), -1);
    EXPECT_EQ(e.GetColumn(), -1);
    // The source was closed again: the parser takes the next run.
    parser_.Assemble(Source("next.85", "hlt\n"));
    EXPECT_EQ(machine_->memory[0], 0x76);
}

// Every non-regular source gives the same message; SourceFailureReason tells them apart, and a
// link to a device is followed and refused like the device itself.
TEST_F(AssembleTest, SourcesMustBeRegularFilesAndTheReasonIsKept) {
    const std::string fifo = (dir_ / "fifo.85").string();
    // Opening a FIFO for reading waits for a writer, so a run that tried to read it would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string toZero = (dir_ / "zero.85").string();
    fs::create_symlink("/dev/zero", toZero);
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {(dir_ / "missing.85").string(), "No such file or directory"},
        {dir_.string(), "Is a directory"},
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {toZero, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Diagnostic e = Failure(c.path);
        EXPECT_EQ(e.GetCode(), ErrCode::CannotOpenFile);
        EXPECT_EQ(e.GetMessage(), "Line - 1 Column - 0 Error could not open file");
        EXPECT_EQ(parser_.SourceFailureReason(), c.reason);
        // Nothing is written when the source could not be read.
        EXPECT_FALSE(fs::exists(c.path + ".debug"));
    }
    // A successful run clears the kept reason.
    parser_.Assemble(Source("ok.85", "nop\n"));
    EXPECT_EQ(parser_.SourceFailureReason(), "");
}

// Refused by size alone: the sparse file needs no data written, and no .debug file appears.
TEST_F(AssembleTest, SourcesLargerThan64MiBAreRefused) {
    const std::string big = (dir_ / "big.85").string();
    { std::ofstream out(big, std::ios::binary); }
    fs::resize_file(big, SourceReader::MaxSourceBytes + 1); // sparse: quick
    const Diagnostic e = Failure(big);
    EXPECT_EQ(e.GetCode(), ErrCode::CannotOpenFile);
    EXPECT_EQ(parser_.SourceFailureReason(), "larger than 64 MiB");
    EXPECT_FALSE(fs::exists(big + ".debug"));
}

// The .debug file exists beforehand with one record; a missing source leaves it byte for byte as
// it was.
TEST_F(AssembleTest, AnUnreadableSourceLeavesTheOldDebugFileAlone) {
    const std::string path = (dir_ / "gone.85").string();
    std::ofstream(path + ".debug") << "0 1 ";
    Failure(path);
    EXPECT_EQ(ReadAll(path + ".debug"), "0 1 ");
}

TEST_F(AssembleTest, TheDebugFileIsNeverWrittenThroughALinkEvenWhenAssemblyFails) {
    const std::string victim = (dir_ / "profile").string();
    std::ofstream(victim) << "precious";
    for (const std::string text : {"nop\n", "nop\nmov m,m\n"}) {
        SCOPED_TRACE(text);
        const auto path = Source("prog.85", text);
        fs::remove(path + ".debug");
        fs::create_symlink(victim, path + ".debug");
        const Diagnostic e = Failure(path);
        EXPECT_EQ(e.GetCode(), ErrCode::CannotOpenFile);
        EXPECT_EQ(e.GetMessage(),
                  "CdebugData::Error could not write debug info file <" + path + ".debug>");
        EXPECT_EQ(ReadAll(victim), "precious");
        EXPECT_TRUE(fs::is_symlink(path + ".debug"));
    }
}

TEST_F(AssembleTest, ErrorPlaceComesFromTheAssemblerNotFromTheMessage) {
    // A folder whose name holds the words of the assembler's context: the
    // debug-file error there has no place.
    fs::create_directories(dir_ / "Line9 Column2");
    const auto path = Source("Line9 Column2/prog.85", "nop\n");
    fs::create_directory(path + ".debug");
    const Diagnostic debug = Failure(path);
    EXPECT_EQ(debug.GetCode(), ErrCode::CannotOpenFile);
    EXPECT_EQ(debug.GetMessage(),
              "CdebugData::Error could not open debug info file <" + path + ".debug>");
    EXPECT_EQ(debug.GetLine(), -1);
    EXPECT_EQ(debug.GetColumn(), -1);

    // Source errors carry the place their context prints; a column computed
    // before the line's start is carried as column 1.
    struct Case {
        const char* source;
        const char* message;
        int line, column;
    };
    const Case cases[] = {
        {"nop\n  x: nop\nx: nop\n", "Line - 3 Column - 2 Duplicate Symbol", 3, 2},
        {"nop\njmp far\n", "Line - 2 Column - 5  Unresolved symbol <far>", 2, 5},
        {"mvi a,12\n@\n", "Line - 2 Column - -1 NextToken : Syntax Error", 2, 1},
        {"  nop\n  $\n", "Line - 2 Column - 0 NextToken : Syntax Error", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const Diagnostic e = Failure(Source("Line9 Column2/case.85", c.source));
        EXPECT_EQ(e.GetMessage(), c.message);
        EXPECT_EQ(e.GetLine(), c.line);
        EXPECT_EQ(e.GetColumn(), c.column);
    }
}

// Six folder names of 60 letters make a path over 360 characters; the full path is kept both for
// the .debug name and for the file written.
TEST_F(AssembleTest, SourcePathsLongerThan254Characters) {
    fs::path deep = dir_;
    for (int i = 0; i < 6; ++i)
        deep /= std::string(60, static_cast<char>('a' + i));
    fs::create_directories(deep);
    const std::string path = (deep / "prog.85").string();
    ASSERT_GT(path.size(), 360u);
    std::ofstream(path) << "hlt\n";
    parser_.Assemble(path);
    EXPECT_EQ(parser_.GetDebugName(), path + ".debug");
    EXPECT_EQ(ReadAll(path + ".debug"), "0 1 ");
}

// 1023 .equ lines plus the label last make 1024 symbols, the most that still fit; lda S1000 stores
// its address low byte first, so memory[1] is 1000 & 0xFF.
TEST_F(AssembleTest, SymbolTableHolds1024Symbols) {
    std::string text;
    for (int i = 0; i < 1023; ++i)
        text += ".equ S" + std::to_string(i) + " " + std::to_string(i) + "\n";
    text += "last: lda S1000\n";
    parser_.Assemble(Source("full.85", text));
    EXPECT_EQ(parser_.Symbols().Count(), 1024);
    EXPECT_EQ(machine_->memory[1], 1000 & 0xFF);

    const Diagnostic e = Failure(Source("over.85", text + "  one_more: nop\n"));
    EXPECT_EQ(e.GetCode(), ErrCode::SymbolTableOverflow);
    EXPECT_EQ(e.GetMessage(), "Line - 1025 Column - 4 Internal error - Symbol Table overflow");
    const Diagnostic q = Failure(Source("over2.85", text + ".equ more 1\n"));
    EXPECT_EQ(q.GetMessage(), "Line - 1025 Column - 11 Internal error - Symbol Table overflow");
    const Diagnostic u = Failure(Source("over3.85", text + "more EQU 1\n"));
    EXPECT_EQ(u.GetMessage(), "Line - 1025 Column - 10 Internal error - Symbol Table overflow");
}

TEST_F(AssembleTest, LongLinesArriveInPiecesCountedAsLines) {
    // 1100 blanks and nop: the first 1023 characters are one line, the rest
    // another, so the nop stands on line 2 and the hlt on line 3.
    const auto path = Source("long.85", std::string(1100, ' ') + "nop\nhlt\n");
    parser_.Assemble(path);
    EXPECT_EQ(ReadAll(path + ".debug"), "0 2 1 3 ");
}

TEST_F(AssembleTest, AssembleLine) {
    parser_.Assemble(Source("labels.85", "loop: nop\n"));
    // The .debug contents of the file run are saved to compare at the end, after all the
    // single-line runs.
    const std::string debug = ReadAll(parser_.GetDebugName());

    parser_.AssembleLine(0x1000, "jmp 2000h");
    // jmp is C3 followed by its address low byte first: 00 20 for 2000h.
    EXPECT_EQ(machine_->memory[0x1000], 0xC3);
    EXPECT_EQ(machine_->memory[0x1001], 0x00);
    EXPECT_EQ(machine_->memory[0x1002], 0x20);

    // No symbols survive into a single-line run and nothing is patched.
    machine_->memory[0x2001] = 0x55;
    parser_.AssembleLine(0x2000, "jmp loop");
    EXPECT_EQ(machine_->memory[0x2000], 0xC3);
    // The unknown label gives address 0, writing 00 over the 0x55 put at 0x2001, with no
    // unresolved-symbol error such as a file run raises.
    EXPECT_EQ(machine_->memory[0x2001], 0x00);
    EXPECT_EQ(machine_->memory[0x2002], 0x00);

    machine_->memory[0x3000] = 0x55;
    parser_.AssembleLine(0x3000, "");
    parser_.AssembleLine(0x3000, "   ; remark");
    parser_.AssembleLine(0x3000, ".db 4000h");
    // A blank line, a remark and a .db with one operand write nothing, so the 0x55 stays.
    EXPECT_EQ(machine_->memory[0x3000], 0x55);

    // A three-byte instruction at FFFDh ends exactly at FFFFh and is accepted.
    parser_.AssembleLine(0xFFFD, "lxi h,1234h");
    EXPECT_EQ(machine_->memory[0xFFFD], 0x21);
    EXPECT_EQ(machine_->memory[0xFFFE], 0x34);
    EXPECT_EQ(machine_->memory[0xFFFF], 0x12);

    struct Case {
        const char* text;
        int code;
        const char* message;
    };
    const Case errors[] = {
        {".end", ErrCode::EndOfFile, "Line - 1 Column - 2 Pseudo end of File reached."},
        {"mvi a,x", ErrCode::ExpectingNumber,
         "Line - 1 Column - 7  Expecting number or constant symbol"},
        {"mov a,", ErrCode::ExpectingIdentifier,
         "Line - 1 Column - 7  Syntax Error: Expecting an identifier"},
        {"mvi a", ErrCode::ExpectingComma,
         "Line - 1 Column - 6  Syntax Error: Expecting an identifier"},
        {"mvi a,300", ErrCode::ByteTooLarge,
         "Line - 1 Column - 7  Value 300 does not fit in a byte (-256 to 255)"},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.text);
        try {
            parser_.AssembleLine(0x3000, c.text);
            ADD_FAILURE() << "no error";
        } catch (const Diagnostic& e) {
            EXPECT_EQ(e.GetKind(), 1);
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_EQ(e.GetMessage(), c.message);
        }
    }
    try {
        // At FFFEh the same three bytes would need address 10000h and are refused.
        parser_.AssembleLine(0xFFFE, "lxi h,1234h");
        ADD_FAILURE() << "no error";
    } catch (const Diagnostic& e) {
        EXPECT_EQ(e.GetMessage(), "Line - 1 Column - 1 Address past FFFFh");
    }
    EXPECT_EQ(machine_->memory[0x0000], 0x00); // nothing wrapped to the bottom
    // Single-line runs touch no file and keep the last error as it was.
    EXPECT_EQ(parser_.GetLastError().GetCode(), 0);
    EXPECT_EQ(ReadAll(parser_.GetDebugName()), debug);
}

} // namespace

namespace {

// The parser's own mnemonic index must answer as the opcode table does.
TEST(Mnemonics, AgreeWithTheOpcodeTable) {
    // Each opcode's mnemonic is tried as listed, in capitals, and in capitals with the first
    // letter lowered, so IsMnemonic must treat letter case as Lookup does; the fixed words are
    // near misses, register names and the empty string.
    auto machine = std::make_unique<Machine>();
    Assembler parser(*machine);
    InstructionSet table;
    std::vector<std::string> words = {"",  "mo", "movx", "invalid", "NOPE",
                                      "a", "sp", "psw",  "call1",   "x"};
    for (int op = 0; op < 256; ++op) {
        std::string m = InstructionSet::Entry(static_cast<std::uint8_t>(op)).mnemonic;
        words.push_back(m);
        for (char& c : m)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        words.push_back(m);
        if (!m.empty()) m[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(m[0])));
        words.push_back(m);
    }
    for (const auto& w : words)
        EXPECT_EQ(parser.IsMnemonic(w), table.Lookup(w) >= 0) << '"' << w << '"';
}

} // namespace

namespace {

// Lines of a macro and of included files map to the line of the source that
// produced them (the call, the INCLUDE), in the debug information, in errors
// and in the listing, where they follow that line.
TEST_F(AssembleTest, MacroAndIncludeLinesMapToTheLineThatProducedThem) {
    // Includes resolve against the including file's folder: main.85 names lib/defs.inc, and
    // defs.inc names more.inc, which is found in lib.
    fs::create_directories(dir_ / "lib");
    Source("lib/defs.inc", "VALUE   EQU 42\n        INCLUDE 'more.inc'\n");
    Source("lib/more.inc", "        nop\n");
    const auto path = Source("main.85", "        ORG 2000H\n"
                                        "SAVE    MACRO\n"
                                        "        push b\n"
                                        "        push d\n"
                                        "        ENDM\n"
                                        "start:  SAVE\n"
                                        "        INCLUDE \"lib/defs.inc\"\n"
                                        "        mvi a, VALUE\n"
                                        "        hlt\n");
    parser_.Assemble(path);
    EXPECT_EQ(ReadAll(path + ".debug"), "8192 6 8193 6 8194 7 8195 8 8197 9 ");
    EXPECT_EQ(machine_->memory[0x2000], 0xC5);
    EXPECT_EQ(machine_->memory[0x2001], 0xD5);
    EXPECT_EQ(machine_->memory[0x2003], 0x3E);
    EXPECT_EQ(machine_->memory[0x2004], 42);

    // The export listing prints expanded and included lines under the line that produced them,
    // each with that line's number.
    const std::string listing = AssembleForExport(path, true).listing;
    for (const char* row : {"    6  2000               start:  SAVE\n"
                            "    6  2000  C5                   push b\n"
                            "    6  2001  D5                   push d\n",
                            "    7  2002                       INCLUDE \"lib/defs.inc\"\n"
                            "    7  2002               VALUE   EQU 42\n"
                            "    7  2002                       INCLUDE 'more.inc'\n"
                            "    7  2002  00                   nop\n"
                            "    8  2003  3E 2A                mvi a, VALUE\n"})
        EXPECT_NE(listing.find(row), std::string::npos) << row << "\nin\n" << listing;

    // An error in an included line is reported at the INCLUDE line.
    Source("lib/more.inc", "        mov m,m\n");
    Diagnostic e = Failure(path);
    EXPECT_EQ(e.GetLine(), 7);
    EXPECT_EQ(e.GetMessage(), "Line - 7 Column - 15  Both operands cannot be memory location ");

    // A cycle and a missing file name the file.
    Source("lib/more.inc", "        INCLUDE defs.inc\n");
    e = Failure(path);
    EXPECT_EQ(e.GetMessage(),
              "Line - 7 Column - 17 Syntax Error: include file <defs.inc> includes itself");
    fs::remove(dir_ / "lib" / "more.inc");
    // The system's reason for the missing file follows its name.
    e = Failure(path);
    EXPECT_EQ(e.GetMessage(), "Line - 7 Column - 17 Syntax Error: cannot open include file "
                              "<more.inc>: No such file or directory");
}

} // namespace
