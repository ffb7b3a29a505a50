#include "simulator/MemoryPanel.h"

#include "core/Machine.h"
#include "simulator/ValueDialog.h"

MemoryPanel::MemoryPanel(PanelHost& host, QWidget* parent) : PanelList(host, true, parent) {
    SetLeftMargin(3);
    SetMaximum(0xFFFF);
}

std::uint16_t MemoryPanel::Fill(std::uint16_t first, bool markChanges) {
    const Machine& m = Shown();
    std::uint16_t a = first;
    for (int i = 0; i < VisibleRows(); ++i) {
        a = static_cast<std::uint16_t>(first + i);
        const std::uint8_t b = m.memory[a];
        SetRow(i, a, b, markChanges, QString::asprintf("%04x %02x", a, b));
    }
    return a;
}

void MemoryPanel::PlusKey() {
    if (!CursorRowValid()) return;
    std::uint8_t& b = Host().GetMachine().memory[RowAt(CursorRow()).address & 0xFFFF];
    b = static_cast<std::uint8_t>(b + 1);
}

void MemoryPanel::MinusKey() {
    if (!CursorRowValid()) return;
    std::uint8_t& b = Host().GetMachine().memory[RowAt(CursorRow()).address & 0xFFFF];
    b = static_cast<std::uint8_t>(b - 1);
}

void MemoryPanel::Modify() {
    if (!CursorRowValid()) return;
    const std::uint16_t a = RowAt(CursorRow()).address & 0xFFFF;
    Machine& m = Host().GetMachine();
    ValueDialog dlg(this);
    dlg.SetPrompt(QString::asprintf("Change data at 0x%.4x", a));
    std::int32_t v = 0;
    if (dlg.Ask(v, 0, 255, QString::asprintf("0x%.4x", m.memory[a])))
        m.memory[a] = static_cast<std::uint8_t>(v);
    Refresh();
}
