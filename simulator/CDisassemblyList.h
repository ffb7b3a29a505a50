#pragma once

#include "simulator/CSimListBox.h"

// A plain disassembly of memory, one instruction per row, that keeps the
// instruction at PC on view and marks it. Stands in the Instructions panel's
// place in the simulator window.
class CDisassemblyList : public CSimListBox {
    Q_OBJECT
public:
    explicit CDisassemblyList(ISimPanelHost& host, QWidget* parent = nullptr);

    std::uint16_t Fill(std::uint16_t first, bool markChanges) override;
    // Brings the instruction at PC on view and puts the cursor on it.
    void SetPC();
    // Shows address and puts the cursor on it.
    void MarkAddress(std::uint16_t address);
    // Address of the cursor row.
    std::uint16_t CursorAddress() const { return RowAt(CursorRow()).address & 0xFFFF; }

    // Text of the instruction at address in m, operands in lower-case hex.
    static QString InstructionText(const C8085Object& m, std::uint16_t address);
};
