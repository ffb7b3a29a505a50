/*
 * Shows the five flag bits of the shown machine's F register as rows and lets the cursor row's
 * flag be toggled in the live machine.
 */
#include "simulator/CFlagList.h"

#include "core/C8085Object.h"

namespace {
struct FlagRow {
    std::uint8_t mask;
    const char* format;
};
constexpr FlagRow Flags[CFlagList::FlagRows] = {
    {C8085Object::FlagS, "S  %.1X"}, {C8085Object::FlagZ, "Z  %.1X"},
    {C8085Object::FlagAC, "AC %.1X"}, {C8085Object::FlagP, "P  %.1X"},
    {C8085Object::FlagCY, "CY %.1X"},
};
} // namespace

CFlagList::CFlagList(ISimPanelHost& host, QWidget* parent) : CSimListBox(host, false, parent) {
    SetValidRows(FlagRows);
}

std::uint16_t CFlagList::Fill(std::uint16_t, bool markChanges) {
    const std::uint8_t f = Shown().F;
    for (int i = 0; i < RowCount(); ++i) {
        Row& row = RowRef(i);
        // Rows past the five flags are blanked.
        if (i >= FlagRows) {
            row = Row{};
            continue;
        }
        // Each bit becomes 0 or 1, so kept_ compares bits and a row is marked only when its own
        // flag changed.
        const std::uint32_t v = (f & Flags[i].mask) ? 1 : 0;
        row.changed = markChanges && v != kept_[static_cast<std::size_t>(i)];
        row.previous = v;
        row.address = static_cast<std::uint32_t>(i);
        row.text = QString::asprintf(Flags[i].format, v);
        kept_[static_cast<std::size_t>(i)] = v;
    }
    return 1;
}

void CFlagList::Invert() {
    const int row = CursorRow();
    if (row < 0 || row >= FlagRows) return;
    // XOR flips only that flag's bit in the live machine; Modify then redraws the list.
    Host().Machine().F ^= Flags[row].mask;
}

void CFlagList::Modify() {
    Invert();
    Refresh();
}
