/*
 * Lists the machine's port values, one port per row from first.
 */
#include "simulator/CPortList.h"

#include "core/C8085Object.h"

CPortList::CPortList(ISimPanelHost& host, QWidget* parent) : CSimListBox(host, true, parent) {
    SetMaximum(0xFF);
}

std::uint16_t CPortList::Fill(std::uint16_t first, bool markChanges) {
    const C8085Object& m = Shown();
    for (int i = 0; i < VisibleRows(); ++i) {
        const int n = first + i;
        // The port read wraps at 256 while the row keeps the unwrapped number.
        const std::uint8_t value = m.ports[n & 0xFF];
        SetRow(i, static_cast<std::uint32_t>(n), value, markChanges,
               QString::asprintf("%02x %02x", n, value));
    }
    return static_cast<std::uint16_t>(first + VisibleRows() - 1);
}
