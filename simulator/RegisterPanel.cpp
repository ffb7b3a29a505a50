/*
 * Shows the kit's registers as twelve panel rows and edits them. Fill reads each row from the
 * shown machine through RegisterValue and formats it. The plus, minus and modify keys read the
 * live machine from the host, write through SetRegister and then call MachineEdited. Rows 0 to 6
 * are the single registers, shown and edited as bytes; from FirstPairRow on, the pairs, PC and SP
 * are words. kept_ holds each row's value from the last Fill, which is how a row is marked changed
 * from one fill to the next.
 */
#include "simulator/RegisterPanel.h"

#include "core/Machine.h"
#include "simulator/ValueDialog.h"

namespace {
const char* const Names[RegisterPanel::RegisterRows] = {"A", "B",  "C",  "D",  "E",  "H",
                                                        "L", "BC", "DE", "HL", "PC", "SP"};
// First row that holds a 16-bit value: rows before it print two hex digits and accept up to 255,
// rows from it print four digits and accept up to 65535.
constexpr int FirstPairRow = 7;
} // namespace

RegisterPanel::RegisterPanel(PanelHost& host, QWidget* parent) : PanelList(host, false, parent) {
    SetValidRows(RegisterRows);
}

const char* RegisterPanel::RegisterName(int row) {
    return Names[row];
}

std::uint32_t RegisterPanel::RegisterValue(const Machine& m, int row) {
    switch (row) {
    case 0:
        return m.A;
    case 1:
        return m.B;
    case 2:
        return m.C;
    case 3:
        return m.D;
    case 4:
        return m.E;
    case 5:
        return m.H;
    case 6:
        return m.L;
    case 7:
        return m.BC();
    case 8:
        return m.DE();
    case 9:
        return m.HL();
    case 10:
        return m.PC;
    case 11:
        return m.SP;
    default:
        // Rows outside 0 to 11 read as 0.
        return 0;
    }
}

void RegisterPanel::SetRegister(Machine& m, int row, std::uint32_t value) {
    // The value is cut to the row's width, so a sum that wraps goes round: A at 0x00 minus one
    // passes 0xFFFFFFFF here and stores 0xFF.
    const auto byte = static_cast<std::uint8_t>(value);
    const auto word = static_cast<std::uint16_t>(value);
    switch (row) {
    case 0:
        m.A = byte;
        break;
    case 1:
        m.B = byte;
        break;
    case 2:
        m.C = byte;
        break;
    case 3:
        m.D = byte;
        break;
    case 4:
        m.E = byte;
        break;
    case 5:
        m.H = byte;
        break;
    case 6:
        m.L = byte;
        break;
    case 7:
        m.SetBC(word);
        break;
    case 8:
        m.SetDE(word);
        break;
    case 9:
        m.SetHL(word);
        break;
    case 10:
        m.PC = word;
        break;
    case 11:
        m.SP = word;
        break;
    default:
        break;
    }
}

std::uint16_t RegisterPanel::Fill(std::uint16_t, bool markChanges) {
    const Machine& m = Shown();
    for (int i = 0; i < RowCount(); ++i) {
        // Rows past the twelfth are filled blank, with their index as address and no change mark.
        if (i >= RegisterRows) {
            SetRow(i, static_cast<std::uint32_t>(i), 0, false, QStringLiteral(" "));
            continue;
        }
        const std::uint32_t v = RegisterValue(m, i);
        const QString text = i < FirstPairRow ? QString::asprintf("%s  %02X", Names[i], v)
                                              : QString::asprintf("%s %04X", Names[i], v);
        Row& row = RowRef(i);
        // With markChanges, a row is marked only when its value differs from what the previous
        // Fill kept.
        row.changed = markChanges && v != kept_[static_cast<std::size_t>(i)];
        row.previous = v;
        row.address = static_cast<std::uint32_t>(i);
        row.text = text;
        kept_[static_cast<std::size_t>(i)] = v;
    }
    // The first-address argument is ignored, since the rows are fixed.
    return 1;
}

void RegisterPanel::Add(int delta) {
    const int row = CursorRow();
    // No cursor row, or a blank row: nothing to change.
    if (row < 0 || row >= RegisterRows) return;
    Machine& m = Host().GetMachine();
    SetRegister(m, row, RegisterValue(m, row) + static_cast<std::uint32_t>(delta));
    Host().MachineEdited();
}

void RegisterPanel::PlusKey() {
    Add(1);
}
void RegisterPanel::MinusKey() {
    Add(-1);
}

void RegisterPanel::Modify() {
    const int row = CursorRow();
    if (row < 0 || row >= RegisterRows) return;
    Machine& m = Host().GetMachine();
    ValueDialog dlg(this);
    dlg.SetPrompt(QString::asprintf("New value for register %s", Names[row]));
    std::int32_t v = 0;
    const std::int32_t maximum = row < FirstPairRow ? 255 : 65535;
    // The dialog starts from the current value in hex and accepts 0 up to the row's maximum; on
    // cancel the machine is left as it was.
    if (dlg.Ask(v, 0, maximum, QString::asprintf("0x%02X", RegisterValue(m, row)))) {
        SetRegister(m, row, static_cast<std::uint32_t>(v));
        Host().MachineEdited();
    }
    // Refreshes even after a cancel; the SP and PC rows also tell the host through StackChanged or
    // PcChanged.
    Refresh();
    if (row == SpRow) Host().StackChanged();
    if (row == PcRow) Host().PcChanged();
}
