// Every valid opcode, disassembled as the Instructions panel hands it to the
// Enter Instruction dialog, assembles back to the same bytes.
#include "asm/Assembler.h"
#include "core/Machine.h"
#include "isa/InstructionSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// One machine holds the bytes to disassemble and the other receives the assembly, so its written
// ranges show only the assembled line.
TEST(DisassemblyRoundTrip, EveryValidOpcodeAssemblesBackToItsBytes) {
    auto source = std::make_unique<Machine>();
    auto target = std::make_unique<Machine>();
    Assembler assembler(*target);
    // Operand pairs: zeros, all ones, the word 1234h stored low byte first, and 800Ah, whose high
    // byte has only its top bit set.
    const std::uint8_t operands[][2] = {{0x00, 0x00}, {0xFF, 0xFF}, {0x34, 0x12}, {0x0A, 0x80}};
    int checked = 0;
    for (int op = 0; op < InstructionSet::EntryCount; ++op) {
        const OpcodeEntry& entry = InstructionSet::Entry(static_cast<std::uint8_t>(op));
        if (entry.kind == M_INVALID) continue;
        for (const auto& operand : operands) {
            source->memory[0x1000] = static_cast<std::uint8_t>(op);
            source->memory[0x1001] = operand[0];
            source->memory[0x1002] = operand[1];
            const std::string text = source->Disassemble(0x1000, "0x");
            SCOPED_TRACE(text);
            // Reset between lines, since each line is expected to leave a single written range
            // from 2000h as long as the opcode's entry.
            target->Reset();
            try {
                assembler.AssembleLine(0x2000, text);
            } catch (const Diagnostic& e) {
                ADD_FAILURE() << "does not assemble: " << e.GetMessage();
                continue;
            }
            const auto ranges = target->WrittenRanges();
            ASSERT_EQ(ranges.size(), 1u);
            EXPECT_EQ(ranges[0].first, 0x2000);
            EXPECT_EQ(ranges[0].last - ranges[0].first + 1u, entry.length);
            for (unsigned i = 0; i < entry.length; ++i)
                EXPECT_EQ(target->memory[0x2000 + i], source->memory[0x1000 + i]) << "byte " << i;
            ++checked;
        }
    }
    // The count expects 246 opcodes that are not M_INVALID, each checked with all four operand
    // pairs.
    EXPECT_EQ(checked, (256 - 10) * 4);
}

} // namespace
