/*
 * Fills a simulator list with a disassembly of the shown machine's memory, one instruction per row
 * from a chosen address, and marks the row at PC with "> ". MarkAddress and SetPC either move the
 * cursor to a visible row or restart the list at the address.
 */
#include "simulator/CDisassemblyList.h"

#include "core/C8085Object.h"

CDisassemblyList::CDisassemblyList(ISimPanelHost& host, QWidget* parent)
    : CSimListBox(host, true, parent) {
    SetLeftMargin(4);
    SetMaximum(0xFFFF);
}

QString CDisassemblyList::InstructionText(const C8085Object& m, std::uint16_t address) {
    const OpcodeEntry& entry = InstructionSet::Entry(m.memory[address]);
    QString text = QString::fromLatin1(entry.displayText);
    // Operand bytes are read with 16-bit wraparound, so an instruction at FFFF takes its operand
    // from 0000.
    const std::uint8_t lo = m.memory[static_cast<std::uint16_t>(address + 1)];
    if (entry.operandKind == OperandKind::Byte) {
        text += QString::asprintf("%02x", lo);
    } else if (entry.operandKind == OperandKind::Word) {
        const std::uint8_t hi = m.memory[static_cast<std::uint16_t>(address + 2)];
        // Word operands are little-endian: bytes 34 then 12 print as 1234.
        text += QString::asprintf("%04x", static_cast<unsigned>(lo | hi << 8));
    }
    return text;
}

std::uint16_t CDisassemblyList::Fill(std::uint16_t first, bool markChanges) {
    const C8085Object& m = Shown();
    std::uint16_t a = first;
    for (int i = 0; i < VisibleRows(); ++i) {
        const std::uint8_t opcode = m.memory[a];
        const QString marker = a == m.PC ? QStringLiteral("> ") : QStringLiteral("  ");
        // Change marking compares the opcode and its operand bytes.
        const std::uint32_t value = opcode | m.memory[static_cast<std::uint16_t>(a + 1)] << 8 |
                                    m.memory[static_cast<std::uint16_t>(a + 2)] << 16;
        SetRow(i, a, value, markChanges,
               marker + QString::asprintf("%04x  ", a) + InstructionText(m, a));
        // Steps by the instruction's length and wraps at 64K; the return value is the address
        // after the last row shown.
        a = static_cast<std::uint16_t>(a + InstructionSet::Length(opcode));
    }
    return a;
}

void CDisassemblyList::MarkAddress(std::uint16_t address) {
    for (int i = 0; i < VisibleRows(); ++i) {
        if ((RowAt(i).address & 0xFFFF) == address) {
            SetCursorRow(i);
            return;
        }
    }
    // Not a row start on view, e.g. an address inside an instruction: the list restarts at the
    // address itself.
    SetFirstAddress(address);
    Refill();
    SetCursorRow(0);
}

void CDisassemblyList::SetPC() { MarkAddress(Shown().PC); }
