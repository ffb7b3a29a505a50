// The assembler writes through the ProgramImage interface: assembled into a
// plain image (no machine) it gives the bytes, the start address and the
// written ranges, and the same bytes as assembled into the machine.
#include "isa/ProgramImage.h"
#include "asm/Assembler.h"
#include "core/Machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Ranges = std::vector<AddressRange>;
using Bytes = std::map<unsigned, unsigned>; // address -> byte, written ones only

// Keeps every written byte in a map and works its ranges out on its own,
// so the test does not rest on the machine's bookkeeping.
class TestImage : public ProgramImage {
public:
    // A byte written twice keeps its last value and is counted once.
    void StoreByte(std::uint16_t address, std::uint8_t value) override { bytes[address] = value; }
    void SetStartAddress(std::uint16_t address) override { start = address; }
    // The map is walked in ascending address order. The last range grows when the next address
    // follows it directly, and a new range starts otherwise. For example, 1000h, 1001h, 1002h and
    // 2000h give {1000h–1002h} and {2000h–2000h}.
    std::vector<AddressRange> WrittenRanges() const override {
        Ranges ranges;
        for (const auto& [address, value] : bytes) {
            if (!ranges.empty() && ranges.back().last + 1u == address)
                ranges.back().last = static_cast<std::uint16_t>(address);
            else
                ranges.push_back(
                    {static_cast<std::uint16_t>(address), static_cast<std::uint16_t>(address)});
        }
        return ranges;
    }
    // The ranges are derived from bytes, so clearing the ranges drops the bytes too, while start
    // is kept.
    void ClearWrittenRanges() override { bytes.clear(); }

    Bytes bytes;
    // Optional, so a test can tell a start never set apart from a start of 0.
    std::optional<std::uint16_t> start;
};

// Each test gets its own temp folder named after the test, emptied before the test and removed
// after it.
class ProgramImageTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ =
            fs::path(testing::TempDir()) /
            ("image_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to the assembler.
    std::string Source(const std::string& text, const std::string& name = "prog.85") {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path dir_;
    TestImage image_;
    // Members are built in declaration order, so image_ exists before assembler_ is bound to it.
    Assembler assembler_{image_};
};

TEST_F(ProgramImageTest, TwoOrgBlocksGiveTwoRangesAndExactlyTheirBytes) {
    // Expected 8085 encodings: mvi a,5 is 3E 05, hlt is 76, and lxi h,1234h is 21 34 12, low byte
    // first.
    assembler_.Assemble(Source(".org 1000h\nmvi a,5\nhlt\n.org 2000h\nlxi h,1234h\n"));
    EXPECT_EQ(image_.bytes, (Bytes{{0x1000, 0x3E},
                                   {0x1001, 0x05},
                                   {0x1002, 0x76},
                                   {0x2000, 0x21},
                                   {0x2001, 0x34},
                                   {0x2002, 0x12}}));
    EXPECT_EQ(image_.WrittenRanges(), (Ranges{{0x1000, 0x1002}, {0x2000, 0x2002}}));
    EXPECT_FALSE(image_.start); // no .begin: the image's start is left alone
}

TEST_F(ProgramImageTest, ForwardReferencePatchAddsNoRange) {
    // jmp later holds 1100h as 00 11. Filling it in touches only bytes inside the jmp's own range,
    // so the image still has two ranges.
    assembler_.Assemble(Source(".org 1000h\njmp later\nnop\n.org 1100h\nlater: hlt\n"));
    EXPECT_EQ(
        image_.bytes,
        (Bytes{{0x1000, 0xC3}, {0x1001, 0x00}, {0x1002, 0x11}, {0x1003, 0x00}, {0x1100, 0x76}}));
    EXPECT_EQ(image_.WrittenRanges(), (Ranges{{0x1000, 0x1003}, {0x1100, 0x1100}}));
}

TEST_F(ProgramImageTest, AdjacentBlocksMergeIntoOneRange) {
    // The blocks are written out of order, yet they merge because ranges come from sorted
    // addresses. .dw stores 0BEEFh as EF BE. .fill 1008h, 100Ah writes 1008h and 1009h, so its end
    // address is not written.
    assembler_.Assemble(Source(".org 1002h\nmvi a,1\n.org 1000h\nnop\nnop\n"
                               ".db 1004h, 7, 8\n.dw 1006h, 0BEEFh\n.fill 1008h, 100Ah, 0AAh\n"));
    EXPECT_EQ(image_.WrittenRanges(), (Ranges{{0x1000, 0x1009}}));
    EXPECT_EQ(image_.bytes, (Bytes{{0x1000, 0x00},
                                   {0x1001, 0x00},
                                   {0x1002, 0x3E},
                                   {0x1003, 0x01},
                                   {0x1004, 0x07},
                                   {0x1005, 0x08},
                                   {0x1006, 0xEF},
                                   {0x1007, 0xBE},
                                   {0x1008, 0xAA},
                                   {0x1009, 0xAA}}));
}

TEST_F(ProgramImageTest, BytesPastTheTopAreAnErrorAndNothingWraps) {
    // lxi needs three bytes, and at FFFFh it would run past the top, so the error comes before
    // anything is stored. At FFFDh it ends exactly at FFFFh.
    EXPECT_THROW(assembler_.Assemble(Source(".org 0FFFFh\nlxi h,1234h\n")), Diagnostic);
    EXPECT_TRUE(image_.bytes.empty());
    assembler_.Assemble(Source(".org 0FFFDh\nlxi h,1234h\n"));
    EXPECT_EQ(image_.WrittenRanges(), (Ranges{{0xFFFD, 0xFFFF}}));
}

TEST_F(ProgramImageTest, BeginSetsTheStartAddressAndEquWritesNothing) {
    // .equ only defines count, so the image holds just mvi b,3 at 2000h–2001h.
    assembler_.Assemble(Source(".equ count 3\n.begin 2000h\n.org 2000h\nmvi b,count\n"));
    EXPECT_EQ(image_.start, 0x2000);
    EXPECT_EQ(image_.WrittenRanges(), (Ranges{{0x2000, 0x2001}}));
}

TEST_F(ProgramImageTest, UndottedDataMovesTheCounterAndDsWritesNothing) {
    // DB 1,'ab' fills 1000h–1002h. DS N skips 1003h–1004h. DW later stores 00 11 at 1005h. DS 1
    // skips 1007h. lxi h,tab gives 21 00 10.
    assembler_.Assemble(Source("N EQU 2\n ORG 1000H\ntab: DB 1, 'ab'\n DS N\n DW later\n DS 1\n"
                               " ORG 1100H\nlater: lxi h, tab\n"));
    EXPECT_EQ(image_.bytes, (Bytes{{0x1000, 0x01},
                                   {0x1001, 'a'},
                                   {0x1002, 'b'},
                                   {0x1005, 0x00},
                                   {0x1006, 0x11},
                                   {0x1100, 0x21},
                                   {0x1101, 0x00},
                                   {0x1102, 0x10}}));
    EXPECT_EQ(image_.WrittenRanges(),
              (Ranges{{0x1000, 0x1002}, {0x1005, 0x1006}, {0x1100, 0x1102}}));
    EXPECT_EQ(image_.start, 0x1100); // the first instruction, after the data
}

TEST_F(ProgramImageTest, AssembleStartsAfreshAndAssembleLineAdds) {
    assembler_.Assemble(Source(".org 1000h\nnop\n", "first.85"));
    // AssembleLine adds to the image without clearing it, and jmp 2000h stores 00 20 after the
    // opcode.
    assembler_.AssembleLine(0x3000, "jmp 2000h");
    EXPECT_EQ(image_.WrittenRanges(), (Ranges{{0x1000, 0x1000}, {0x3000, 0x3002}}));
    EXPECT_EQ(image_.bytes.at(0x3001), 0x00u);
    EXPECT_EQ(image_.bytes.at(0x3002), 0x20u);

    // A second Assemble leaves only its own range.
    assembler_.Assemble(Source(".org 4000h\nhlt\n", "second.85"));
    EXPECT_EQ(image_.WrittenRanges(), (Ranges{{0x4000, 0x4000}}));
}

TEST_F(ProgramImageTest, FailedAssemblyKeepsWhatWasWrittenBeforeTheError) {
    // The nop before the failing mov m,m stays written, and the nop after it is never reached.
    EXPECT_THROW(assembler_.Assemble(Source(".org 1000h\nnop\nmov m,m\nnop\n")), Diagnostic);
    EXPECT_EQ(image_.WrittenRanges(), (Ranges{{0x1000, 0x1000}}));
}

// The machine as image: the same bytes, start address and ranges as the plain
// image for every sample program and a source using every directive.
TEST_F(ProgramImageTest, MachineGetsTheSameBytesAsAPlainImage) {
    std::vector<std::string> sources;
    // Every .85 sample in the examples folder of the source tree, plus a source using .begin, .db,
    // .dw, .fill and an org near the top.
    for (const auto& entry : fs::directory_iterator(fs::path(ORVANTA_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".85") sources.push_back(entry.path().string());
    ASSERT_FALSE(sources.empty());
    sources.push_back(Source(".begin 1234h\n.org 0FFFDh\njmp end\n.db 10h, 1, 2\n.dw 20h, 0ABCDh\n"
                             ".fill 30h, 38h, 5\n.org 100h\nend: call 0FFFEh\n",
                             "directives.85"));
    for (const std::string& path : sources) {
        SCOPED_TRACE(path);
        TestImage image;
        Assembler onImage(image);
        onImage.Assemble(path);

        auto machine = std::make_unique<Machine>();
        machine->Reset();
        Assembler onMachine(*machine);
        onMachine.Assemble(path);

        EXPECT_EQ(machine->WrittenRanges(), image.WrittenRanges());
        // value_or(0) means a source without .begin must leave the machine's startAddress at 0.
        EXPECT_EQ(machine->startAddress, image.start.value_or(0));
        // The counter is unsigned so it can pass 0xFFFF and end the loop. A 16-bit counter would
        // wrap around and never stop.
        for (unsigned a = 0; a <= 0xFFFF; ++a) {
            const auto it = image.bytes.find(a);
            // Addresses the plain image never wrote must read 0 in the machine. ASSERT stops at
            // the first mismatch, so the test does not report thousands of them.
            ASSERT_EQ(machine->memory[a], it == image.bytes.end() ? 0u : it->second) << "at " << a;
        }
    }
}

TEST_F(ProgramImageTest, MachineResetClearsItsRanges) {
    Machine machine;
    machine.StoreByte(0x10, 1);
    machine.StoreByte(0x11, 0xC3);
    machine.StoreByte(0x12, 0x34);
    machine.StoreByte(0x13, 0x12);
    // Four neighbouring stores make one range, and Reset empties it.
    EXPECT_EQ(machine.WrittenRanges(), (Ranges{{0x10, 0x13}}));
    machine.Reset();
    EXPECT_EQ(machine.WrittenRanges(), Ranges{});
}

} // namespace
