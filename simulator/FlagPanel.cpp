/*
 * Shows the five flag bits of the shown machine's F register as rows of 0 or 1, and inverts one
 * bit of the live machine on any edit key.
 */
#include "simulator/FlagPanel.h"

#include "core/Machine.h"

namespace {
struct FlagRow {
    std::uint8_t mask;
    const char* format;
};
// Row i of the panel both shows and inverts Flags[i].mask, so this order is the order of the rows.
constexpr FlagRow Flags[FlagPanel::FlagRows] = {
    {Machine::FlagS, "S  %.1X"}, {Machine::FlagZ, "Z  %.1X"},  {Machine::FlagAC, "AC %.1X"},
    {Machine::FlagP, "P  %.1X"}, {Machine::FlagCY, "CY %.1X"},
};
} // namespace

FlagPanel::FlagPanel(PanelHost& host, QWidget* parent) : PanelList(host, false, parent) {
    SetValidRows(FlagRows);
}

std::uint16_t FlagPanel::Fill(std::uint16_t, bool markChanges) {
    const std::uint8_t f = Shown().F;
    for (int i = 0; i < RowCount(); ++i) {
        Row& row = RowRef(i);
        if (i >= FlagRows) {
            row = Row{};
            continue;
        }
        const std::uint32_t v = (f & Flags[i].mask) ? 1 : 0;
        // A row is marked only when asked and its bit differs from the one kept at the last fill;
        // kept_ starts at zero, so a first marked fill flags every set bit.
        row.changed = markChanges && v != kept_[static_cast<std::size_t>(i)];
        row.previous = v;
        row.address = static_cast<std::uint32_t>(i);
        row.text = QString::asprintf(Flags[i].format, v);
        kept_[static_cast<std::size_t>(i)] = v;
    }
    return 1;
}

void FlagPanel::Invert() {
    const int row = CursorRow();
    if (row < 0 || row >= FlagRows) return;
    // The edit goes to the live machine, not the shown copy; the host is told afterwards.
    Host().GetMachine().F ^= Flags[row].mask;
    Host().MachineEdited();
}

void FlagPanel::Modify() {
    Invert();
    Refresh();
}
