/*
 * Shows memory in two formats chosen by hexAscii_. With one byte per row the panel's addresses and
 * scroll range are byte addresses up to 0xFFFF; with 16-byte rows they are line numbers 0 to 4095,
 * and column_ picks the byte within the cursor's row, so CursorByteAddress joins the two. In
 * 16-byte rows Fill keeps each row's bytes from the last fill in shownBytes_ and sets a bit in
 * changedBytes_ for each byte that differs; DrawRowText then paints byte by byte from those bits.
 * Layout changes and format switches reset both lists.
 */
#include "simulator/MemoryPanel.h"

#include "core/Machine.h"
#include "session/CommandTable.h"
#include "simulator/ValueDialog.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>

#include <algorithm>

namespace {
// Holds 16 for rows of 16 bytes, otherwise 1; any other stored value opens with one-byte rows.
const char* const BytesPerRowKey = "Simulator/MemoryBytesPerRow";
// 4096 rows of 16 bytes cover the 64 KiB.
constexpr int Lines = 0x10000 / MemoryPanel::RowBytes;

// Only 0x20 to 0x7E show as themselves; every other byte shows as a dot.
QChar Printable(std::uint8_t b) {
    return b >= 0x20 && b < 0x7F ? QChar(b) : QChar('.');
}
} // namespace

MemoryPanel::MemoryPanel(PanelHost& host, QWidget* parent) : PanelList(host, true, parent) {
    SetLeftMargin(3);
    hexAscii_ = QSettings().value(QLatin1String(BytesPerRowKey), 1).toInt() == RowBytes;
    SetMaximum(hexAscii_ ? Lines - 1 : 0xFFFF);
    AddGoToMenuItem();
    ContextMenu()->addSeparator();
    hexAsciiAction_ = ContextMenu()->addAction(QStringLiteral("&16 Bytes per Row"));
    hexAsciiAction_->setCheckable(true);
    hexAsciiAction_->setChecked(hexAscii_);
    connect(hexAsciiAction_, &QAction::triggered, this, [this](bool on) {
        SetHexAscii(on);
        // The choice is saved on every toggle, as 16 or 1.
        QSettings().setValue(QLatin1String(BytesPerRowKey), on ? RowBytes : 1);
    });
    loadHexAction_ = CommandTable::MakeAction(ID_SIM_LOAD_HEX, this);
    ContextMenu()->addAction(loadHexAction_);
    connect(loadHexAction_, &QAction::triggered, this, &MemoryPanel::LoadHexRequested);
}

// Loading changes memory: not while a program runs, like Modify.
void MemoryPanel::PrepareMenu() {
    loadHexAction_->setEnabled(!Host().IsRunning());
}

// In rows of 16 bytes the first address and the end marker count rows.
std::uint16_t MemoryPanel::Fill(std::uint16_t first, bool markChanges) {
    const Machine& m = Shown();
    std::uint16_t a = first;
    if (!hexAscii_) {
        for (int i = 0; i < VisibleRows(); ++i) {
            // The cast wraps past 0xFFFF: first 0xFFFE with four rows shows FFFE, FFFF, 0000 and
            // 0001.
            a = static_cast<std::uint16_t>(first + i);
            const std::uint8_t b = m.memory[a];
            SetRow(i, a, b, markChanges, QString::asprintf("%04x %02x", a, b));
        }
        // The last address filled, or first when no row is visible.
        return a;
    }
    // The scroll bar may ask for a fill while the rows are laid out anew.
    if (shownBytes_.size() < static_cast<std::size_t>(RowCount())) {
        // resize keeps the existing rows' bytes and zero-fills the new ones.
        shownBytes_.resize(static_cast<std::size_t>(RowCount()));
        changedBytes_.resize(static_cast<std::size_t>(RowCount()));
    }
    std::uint16_t line = first;
    for (int i = 0; i < VisibleRows(); ++i) {
        line = static_cast<std::uint16_t>(std::min(first + i, Lines - 1));
        const int base = line * RowBytes;
        auto& shown = shownBytes_[static_cast<std::size_t>(i)];
        std::uint16_t changed = 0;
        QString hex, chars;
        for (int k = 0; k < RowBytes; ++k) {
            const std::uint8_t b = m.memory[base + k];
            // Bit k marks byte k as different from what this row showed at the previous fill;
            // without markChanges the bytes are only recorded.
            if (markChanges && b != shown[static_cast<std::size_t>(k)]) changed |= 1u << k;
            shown[static_cast<std::size_t>(k)] = b;
            if (k) hex += QLatin1Char(' ');
            hex += QString::asprintf("%02x", b);
            chars += Printable(b);
        }
        changedBytes_[static_cast<std::size_t>(i)] = changed;
        // The row gets its byte address and no value of its own, since marking is done per byte.
        // The text is 6 address characters, 47 for the hex pairs, 2 spaces and 16 characters,
        // matching HexIndex and CharIndex.
        SetRow(i, static_cast<std::uint32_t>(base), 0, false,
               QString::asprintf("%04x  ", base) + hex + QStringLiteral("  ") + chars);
    }
    return line;
}

void MemoryPanel::AfterLayout() {
    shownBytes_.assign(static_cast<std::size_t>(RowCount()), {});
    changedBytes_.assign(static_cast<std::size_t>(RowCount()), 0);
    ApplyWidth();
}

// Rows of 16 bytes need the room for their text; one-byte rows get back the
// width they had.
void MemoryPanel::ApplyWidth() {
    // The first call records the one-byte width to return to.
    if (normalMinWidth_ < 0) normalMinWidth_ = minimumWidth();
    const QFontMetrics fm(font());
    // CharIndex(RowBytes) is the whole row text, 71 characters; one spare character, the scroll
    // bar and both frame sides are added.
    const int needed = TextOrigin(0).x() + fm.horizontalAdvance(QString(CharIndex(RowBytes), '0')) +
                       fm.averageCharWidth() + verticalScrollBar()->sizeHint().width() +
                       2 * frameWidth();
    setMinimumWidth(hexAscii_ ? std::max(normalMinWidth_, needed) : normalMinWidth_);
}

void MemoryPanel::SetHexAscii(bool on) {
    if (on == hexAscii_) return;
    // Read before hexAscii_ changes, since CursorByteAddress depends on the format.
    const std::uint16_t a = CursorByteAddress();
    hexAscii_ = on;
    hexAsciiAction_->setChecked(on);
    const int visible = std::max(1, VisibleRows());
    if (on) {
        SetMaximum(Lines - 1);
        const int line = a / RowBytes;
        const int first = std::clamp(line, 0, std::max(0, Lines - visible));
        SetFirstAddress(static_cast<std::uint16_t>(first));
        column_ = a % RowBytes;
        shownBytes_.assign(static_cast<std::size_t>(RowCount()), {});
        changedBytes_.assign(static_cast<std::size_t>(RowCount()), 0);
        Refill();
        SetCursorRow(line - first);
    } else {
        SetMaximum(0xFFFF);
        // Example: with 20 visible rows, byte 0xFFF8 gives first 0xFFEC and cursor row 12.
        const int first = std::clamp(int(a), 0, std::max(0, 0x10000 - visible));
        SetFirstAddress(static_cast<std::uint16_t>(first));
        column_ = 0;
        Refill();
        SetCursorRow(a - first);
    }
    ApplyWidth();
    viewport()->update();
}

std::uint16_t MemoryPanel::CursorByteAddress() const {
    // With no rows the row address counts as 0.
    const int row = std::clamp(CursorRow(), 0, std::max(0, RowCount() - 1));
    const std::uint32_t a = RowCount() > 0 ? RowAt(row).address : 0;
    return static_cast<std::uint16_t>(a + (hexAscii_ ? column_ : 0));
}

bool MemoryPanel::ByteChanged(int row, int column) const {
    // Always false in one-byte rows and for rows outside the last layout.
    if (!hexAscii_ || row < 0 || row >= static_cast<int>(changedBytes_.size())) return false;
    return (changedBytes_[static_cast<std::size_t>(row)] >> column) & 1u;
}

void MemoryPanel::PlusKey() {
    if (!CursorRowValid()) return;
    std::uint8_t& b = Host().GetMachine().memory[CursorByteAddress()];
    // Wraps, 0xFF going to 0x00; the edit goes to the host's machine, not the shown copy.
    b = static_cast<std::uint8_t>(b + 1);
    Host().MachineEdited();
}

void MemoryPanel::MinusKey() {
    if (!CursorRowValid()) return;
    std::uint8_t& b = Host().GetMachine().memory[CursorByteAddress()];
    // Wraps, 0x00 going to 0xFF.
    b = static_cast<std::uint8_t>(b - 1);
    Host().MachineEdited();
}

void MemoryPanel::Modify() {
    if (!CursorRowValid()) return;
    const std::uint16_t a = CursorByteAddress();
    Machine& m = Host().GetMachine();
    ValueDialog dlg(this);
    dlg.SetPrompt(QString::asprintf("Change data at 0x%.4x", a));
    std::int32_t v = 0;
    // Accepts 0 to 255 and starts from the current byte, shown as 0x00ab for 0xAB.
    if (dlg.Ask(v, 0, 255, QString::asprintf("0x%.4x", m.memory[a]))) {
        m.memory[a] = static_cast<std::uint8_t>(v);
        Host().MachineEdited();
    }
    // Refresh runs even when the dialog is cancelled.
    Refresh();
}

// In rows of 16 bytes Go to still asks for a byte's address, and puts the
// cursor on that byte.
void MemoryPanel::GoToAddress() {
    if (!hexAscii_) {
        PanelList::GoToAddress();
        return;
    }
    ValueDialog dlg(this);
    dlg.SetPrompt(QStringLiteral("Enter a Valid Address"));
    std::int32_t a = 0;
    if (dlg.Ask(a, 0, 0xFFFF, QStringLiteral("0"))) ShowAddress(static_cast<std::uint16_t>(a));
}

void MemoryPanel::ShowAddress(std::uint16_t address) {
    if (!hexAscii_) {
        PanelList::ShowAddress(address);
        return;
    }
    const int line = address / RowBytes;
    const int visible = std::max(1, VisibleRows());
    int first = FirstAddress();
    if (line < first || line >= first + visible) {
        first = std::min(line, std::max(0, Lines - visible));
        SetFirstAddress(static_cast<std::uint16_t>(first));
        Refill();
    }
    column_ = address % RowBytes;
    SetCursorRow(line - first);
}

bool MemoryPanel::OwnsKey(int key, Qt::KeyboardModifiers modifiers) const {
    // Left and Right are taken only in 16-byte rows.
    if (hexAscii_ && (key == Qt::Key_Left || key == Qt::Key_Right)) return true;
    return PanelList::OwnsKey(key, modifiers);
}

// Left and Right move along the bytes of a row and on to the next or
// previous row at its ends.
bool MemoryPanel::OnKey(int key, Qt::KeyboardModifiers modifiers) {
    if (hexAscii_ && key == Qt::Key_Right) {
        if (column_ < RowBytes - 1) {
            ++column_;
            return true;
        }
        // At column 15 Right moves to column 0 of the next row; when LineDown can't move, the key
        // is refused and the column stays.
        if (!LineDown()) return false;
        column_ = 0;
        return true;
    }
    if (hexAscii_ && key == Qt::Key_Left) {
        if (column_ > 0) {
            --column_;
            return true;
        }
        if (!LineUp()) return false;
        column_ = RowBytes - 1;
        return true;
    }
    return PanelList::OnKey(key, modifiers);
}

void MemoryPanel::mousePressEvent(QMouseEvent* event) {
    // The base handles the row; the click's character index then picks the column, unless a run
    // thread is active.
    PanelList::mousePressEvent(event);
    if (!hexAscii_ || Host().IsRunThreadActive()) return;
    const QFontMetrics fm(font());
    const int charWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    const int at = (static_cast<int>(event->position().x()) - TextOrigin(0).x()) / charWidth;
    // From index 54 on the click is in the characters, 54 clamping to byte 0. Otherwise (at - 5) /
    // 3: indexes 6 and 7 are byte 0's digits, 8, the space before byte 1, already gives byte 1,
    // and the address area clamps to 0.
    const int column = at >= CharIndex(0) - 1 ? at - CharIndex(0) : (at - HexIndex(0) + 1) / 3;
    column_ = std::clamp(column, 0, RowBytes - 1);
    viewport()->update();
}

// Each byte in its own colour: red when it changed (underlined on the
// selected row); the cursor's byte framed in the hex digits and in the
// characters.
void MemoryPanel::DrawRowText(QPainter& painter, int row, const QColor& colour) {
    if (!hexAscii_) {
        PanelList::DrawRowText(painter, row, colour);
        return;
    }
    const QString& text = RowAt(row).text;
    // A shorter text is not a 16-byte row yet, and nothing is drawn.
    if (text.size() < CharIndex(RowBytes)) return;
    const QFontMetrics fm(font());
    const QPoint origin = TextOrigin(row);
    // x measures the text before index, so each piece lands where the whole line would put it.
    auto x = [&](int index) { return origin.x() + fm.horizontalAdvance(text.left(index)); };
    painter.drawText(origin, text.left(HexIndex(0)));
    const QFont plain = painter.font();
    QFont underlined = plain;
    underlined.setUnderline(true);
    for (int k = 0; k < RowBytes; ++k) {
        // The style depends on whether that byte changed at the last fill.
        const TextStyle style = RowTextStyle(row, ByteChanged(row, k));
        painter.setPen(style.colour);
        painter.setFont(style.underline ? underlined : plain);
        painter.drawText(QPoint(x(HexIndex(k)), origin.y()), text.mid(HexIndex(k), 2));
        painter.drawText(QPoint(x(CharIndex(k)), origin.y()), text.mid(CharIndex(k), 1));
    }
    painter.setFont(plain);
    // Only the cursor's row is framed, in the row colour.
    if (row != CursorRow()) return;
    painter.setPen(colour);
    painter.setBrush(Qt::NoBrush);
    const int top = row * RowHeight() + 1;
    const int height = RowHeight() - 3;
    auto frame = [&](int index, int chars) {
        // Each frame starts one pixel left of the first character and ends at the last.
        painter.drawRect(x(index) - 1, top, x(index + chars) - x(index) + 1, height);
    };
    frame(HexIndex(column_), 2);
    frame(CharIndex(column_), 1);
}
