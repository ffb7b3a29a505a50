/*
 * Shows ports 00 to FF, each row the port number and its value in hex, read from the shown
 * machine; a maximum of 0xFF stops PanelList's navigation at port FF.
 */
#include "simulator/PortPanel.h"

#include "core/Machine.h"

PortPanel::PortPanel(PanelHost& host, QWidget* parent) : PanelList(host, true, parent) {
    SetMaximum(0xFF);
}

std::uint16_t PortPanel::Fill(std::uint16_t first, bool markChanges) {
    const Machine& m = Shown();
    for (int i = 0; i < VisibleRows(); ++i) {
        const int n = first + i;
        const std::uint8_t value = m.ports[n & 0xFF];
        SetRow(i, static_cast<std::uint32_t>(n), value, markChanges,
               QString::asprintf("%02x %02x", n, value));
    }
    return static_cast<std::uint16_t>(first + VisibleRows() - 1);
}
