/*
 * Lists the 16-bit words on the stack of the machine the host shows, one row per word from SP
 * upward, each word after its address and its offset from SP.
 */
#include "simulator/StackPanel.h"

#include "core/Machine.h"

#include <QFontMetrics>

StackPanel::StackPanel(PanelHost& host, QWidget* parent) : PanelList(host, false, parent) {
    SetFirstAddress(host.ShownMachine().SP);
}

std::uint16_t StackPanel::Fill(std::uint16_t first, bool markChanges) {
    const Machine& m = Shown();
    const std::uint16_t s = m.SP;
    for (int i = 0; i < VisibleRows(); ++i) {
        // Addresses wrap at 16 bits: with SP at FFFE, row 1 reads the word at FFFE+2 = 0000.
        const auto at = static_cast<std::uint16_t>(s + 2 * i);
        // The low byte comes first: bytes 34 12 at the address read as 1234.
        const std::uint32_t word =
            m.memory[at] + 256u * m.memory[static_cast<std::uint16_t>(at + 1)];
        // The row's address beside it, so the word is not read as SP.
        const QString text = QString::asprintf("%04X: ", at) +
                             (i == 0 ? QString::asprintf("SP   %04x", word)
                                     : QString::asprintf("SP+%01x %04x", 2 * i, word));
        SetRow(i, static_cast<std::uint16_t>(first + i), word, markChanges, text);
    }
    return static_cast<std::uint16_t>(first + VisibleRows() - 1);
}

int StackPanel::WidestRowWidth() const {
    const QFontMetrics fm(font());
    // The sample row has a two-digit offset, the widest a row gets; an average character width is
    // added as slack.
    return TextOrigin(0).x() + fm.horizontalAdvance(QStringLiteral("FFEE: SP+10 0000")) +
           fm.averageCharWidth() + 2 * frameWidth();
}
