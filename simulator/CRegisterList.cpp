/*
 * Shows the shown machine's registers and register pairs, one per row, and edits the cursor row's
 * register in the live machine by steps of one or through a value dialog.
 */
#include "simulator/CRegisterList.h"

#include "core/C8085Object.h"
#include "simulator/CValueDlg.h"

namespace {
const char* const Names[CRegisterList::RegisterRows] = {"A",  "B",  "C",  "D",  "E",  "H",
                                                         "L",  "BC", "DE", "HL", "PC", "SP"};
// Rows from here on are 16-bit: printed with four hex digits and limited to 65535 in Modify.
constexpr int FirstPairRow = 7;
} // namespace

CRegisterList::CRegisterList(ISimPanelHost& host, QWidget* parent)
    : CSimListBox(host, false, parent) {
    SetValidRows(RegisterRows);
}

const char* CRegisterList::RegisterName(int row) { return Names[row]; }

std::uint32_t CRegisterList::RegisterValue(const C8085Object& m, int row) {
    switch (row) {
    case 0: return m.A;
    case 1: return m.B;
    case 2: return m.C;
    case 3: return m.D;
    case 4: return m.E;
    case 5: return m.H;
    case 6: return m.L;
    case 7: return m.BC();
    case 8: return m.DE();
    case 9: return m.HL();
    case 10: return m.PC;
    case 11: return m.SP;
    default: return 0;
    }
}

void CRegisterList::SetRegister(C8085Object& m, int row, std::uint32_t value) {
    // Each case keeps only its register's width, so the value 0x1234 sets A to 34 but HL to 1234.
    const auto byte = static_cast<std::uint8_t>(value);
    const auto word = static_cast<std::uint16_t>(value);
    switch (row) {
    case 0: m.A = byte; break;
    case 1: m.B = byte; break;
    case 2: m.C = byte; break;
    case 3: m.D = byte; break;
    case 4: m.E = byte; break;
    case 5: m.H = byte; break;
    case 6: m.L = byte; break;
    case 7: m.SetBC(word); break;
    case 8: m.SetDE(word); break;
    case 9: m.SetHL(word); break;
    case 10: m.PC = word; break;
    case 11: m.SP = word; break;
    default: break;
    }
}

std::uint16_t CRegisterList::Fill(std::uint16_t, bool markChanges) {
    const C8085Object& m = Shown();
    for (int i = 0; i < RowCount(); ++i) {
        if (i >= RegisterRows) {
            // Rows past the registers are blank and are never marked as changed.
            SetRow(i, static_cast<std::uint32_t>(i), 0, false, QStringLiteral(" "));
            continue;
        }
        const std::uint32_t v = RegisterValue(m, i);
        const QString text = i < FirstPairRow ? QString::asprintf("%s  %02X", Names[i], v)
                                              : QString::asprintf("%s %04X", Names[i], v);
        Row& row = RowRef(i);
        row.changed = markChanges && v != kept_[static_cast<std::size_t>(i)];
        row.previous = v;
        row.address = static_cast<std::uint32_t>(i);
        row.text = text;
        kept_[static_cast<std::size_t>(i)] = v;
    }
    return 1;
}

void CRegisterList::Add(int delta) {
    const int row = CursorRow();
    if (row < 0 || row >= RegisterRows) return;
    C8085Object& m = Host().Machine();
    // The sum wraps in 32 bits and is then narrowed: MinusKey on A = 00 gives FFFFFFFF, stored as
    // FF; on PC = 0000 it stores FFFF.
    SetRegister(m, row, RegisterValue(m, row) + static_cast<std::uint32_t>(delta));
}

void CRegisterList::PlusKey() { Add(1); }
void CRegisterList::MinusKey() { Add(-1); }

void CRegisterList::Modify() {
    const int row = CursorRow();
    if (row < 0 || row >= RegisterRows) return;
    C8085Object& m = Host().Machine();
    CValueDlg dlg(this);
    dlg.SetPrompt(QString::asprintf("New value for register %s", Names[row]));
    std::int32_t v = 0;
    const std::int32_t maximum = row < FirstPairRow ? 255 : 65535;
    // The dialog starts from the current value in hex and accepts 0 to 255 for single registers
    // and 0 to 65535 for pairs, PC and SP.
    if (dlg.Ask(v, 0, maximum, QString::asprintf("0x%02X", RegisterValue(m, row))))
        SetRegister(m, row, static_cast<std::uint32_t>(v));
    // Redrawn whether or not the dialog was accepted.
    Refresh();
    // Edits of the SpRow and PcRow rows are reported to the host, even when the dialog was
    // cancelled.
    if (row == SpRow) Host().StackChanged();
    if (row == PcRow) Host().PcChanged();
}
