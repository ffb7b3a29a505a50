/*
 * Draws the disassembly panel and moves through memory one variable-length instruction at a time.
 * Forward moves add the length of the opcode at an address; backward moves start at an
 * InstructionIndex entry below the target and decode forward, with ring_ keeping the last 1024
 * starts of a walk so that a page back can be picked out of it. The index is rebuilt from the
 * shown machine whenever its restart count grows. Breakpoint commands go through the debug
 * channel, Modify assembles one line through the document's parser, and painting lays PC and mark
 * arrows and breakpoint dots over the rows.
 */
#include "simulator/InstructionPanel.h"

#include "core/Machine.h"
#include "core/ParseNumber.h"
#include "diag/Diagnostic.h"
#include "session/DebugChannel.h"
#include "session/InstructionText.h"
#include "session/MessageService.h"
#include "session/SourceDocument.h"
#include "simulator/EnterInstructionDialog.h"
#include "simulator/ValueDialog.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace {

// The highest address; moves add lengths in 32 bits and compare with it, so a step past 0xFFFF is
// seen instead of wrapping.
constexpr std::uint32_t EndOfMemory = 0xFFFF;
const QColor PcFill(0, 200, 0);
const QColor MarkFill(0, 236, 236);
const QColor DotColour(98, 0, 0);
// The edits of Modify read at most this many characters of each text.
constexpr int MaxModifyText = 63;

} // namespace

InstructionPanel::InstructionPanel(PanelHost& host, SourceDocument* doc, DebugChannel& channel,
                                   QWidget* parent)
    : PanelList(host, true, parent), doc_(doc), channel_(channel) {
    SetLeftMargin(LeftMargin);
    SetMaximum(0xFFFF);
    SetFirstAddress(0);
    AddGoToMenuItem();
    for (MenuId id : {ID_TOGGLE_BREAKPOINT, ID_SHOW_SOURCE, ID_HELP_ON})
        MenuAction(id)->setEnabled(true);
    // doc_ may be null: then no dots are drawn, the menu never enables Switch Breakpoint and
    // Modify does nothing.
    if (doc_)
        connect(doc_, &SourceDocument::BreakpointsChanged, viewport(),
                static_cast<void (QWidget::*)()>(&QWidget::update));
}

const InstructionIndex& InstructionPanel::Index() {
    // Counts only grow; a copy not yet written (count 0) is not a build.
    const Machine& m = Shown();
    // indexedRestart_ starts at 0, so the first copy whose restart count is 1 or more builds the
    // index; a later restart count of 3 after 2 builds it again.
    if (m.restarts > indexedRestart_) {
        index_.Build(m.memory);
        indexedRestart_ = m.restarts;
    }
    return index_;
}

std::uint16_t InstructionPanel::LengthAt(std::uint32_t address) {
    // The length comes from the opcode byte at the address cut to 16 bits, read from the shown
    // machine.
    return static_cast<std::uint16_t>(
        InstructionSet::Length(Shown().memory[static_cast<std::uint16_t>(address)]));
}

std::uint16_t InstructionPanel::Fill(std::uint16_t first, bool) {
    Index(); // a new build is indexed as it was built, before the program runs
    const Machine& m = Shown();
    std::uint16_t a = first;
    std::uint16_t last = first;
    // Each row starts where the previous instruction ends: a 3-byte instruction at 0x0100 puts the
    // next row at 0x0103.
    for (int i = 0; i < VisibleRows(); ++i) {
        SetRow(i, a, 0, false, QString::asprintf("%04x ", a) + InstructionTextAt(m.memory, a));
        last = a;
        // If the last row sits at 0xFFFE with a 3-byte instruction, a wraps to 0x0001, below
        // first, and the last row's own address is returned instead.
        a = static_cast<std::uint16_t>(a + InstructionSet::Length(m.memory[a]));
    }
    // Past the end of memory the next address wraps below the first row.
    return a < first ? last : a;
}

void InstructionPanel::SetFirst(std::uint16_t first) {
    SetFirstAddress(first);
}

// ---- walking over variable-length instructions ---------------------------------

std::uint16_t InstructionPanel::WalkStart(std::uint16_t address) {
    const InstructionIndex& index = Index();
    // Starts one index page below the page that holds address, so the walk begins below it.
    const std::uint16_t start = index.PageStart(index.FindPage(address) - 1);
    if (start < address) return start;
    // Only an index that wrapped past the end of memory gets here: take the
    // highest entry below address instead.
    return index.HighestBelow(address);
}

std::uint16_t InstructionPanel::InstructionBefore(std::uint16_t address) {
    // Example: starts at 0x0100 (3 bytes) and 0x0103 (1 byte), address 0x0104: 0x0103 is below it,
    // so the walk moves on, and then 0x0104 reaches it, so 0x0103 is returned.
    std::uint32_t a = WalkStart(address);
    for (;;) {
        const std::uint32_t next = a + LengthAt(a);
        if (next >= address || next >= EndOfMemory) return static_cast<std::uint16_t>(a);
        a = next;
    }
}

bool InstructionPanel::LineUp() {
    // The cursor moves inside the view first; only on row 0 does the view scroll back by one
    // instruction.
    if (FirstAddress() == 0 && CursorRow() == 0) return false;
    if (CursorRow() > 0) {
        SetCursorRow(CursorRow() - 1);
        return true;
    }
    SetFirst(InstructionBefore(FirstAddress()));
    Refill();
    return true;
}

bool InstructionPanel::LineDown() {
    const int last = VisibleRows() - 1;
    // No rows, or a cursor already at 0xFFFF, leaves nothing below.
    if (last < 0 || CursorAddress() == EndOfMemory) return false;
    if (CursorRow() < last) {
        SetCursorRow(CursorRow() + 1);
        return true;
    }
    // Nothing follows the last row before the end of memory.
    const std::uint32_t lastRow = RowAt(last).address & 0xFFFF;
    // A last row at 0xFFFE with a 2-byte instruction ends at 0x10000, past the end, so the view
    // stays.
    if (lastRow + LengthAt(lastRow) > EndOfMemory) return false;
    // Scrolling down drops the first row: the new first row is the old one plus its length.
    SetFirst(static_cast<std::uint16_t>(FirstAddress() + LengthAt(FirstAddress())));
    Refill();
    return true;
}

bool InstructionPanel::PageUp() {
    const int rows = VisibleRows();
    const std::uint16_t first = FirstAddress();
    // At address 0 only the cursor can still move, to row 0.
    if (first == 0) {
        if (CursorRow() == 0) return false;
        SetCursorRow(0);
        return true;
    }
    const std::uint16_t pageStart = WalkStart(first);
    // Records each start from the index entry up to the instruction just before first; count is
    // the number recorded.
    std::uint32_t a = pageStart;
    int count = 0;
    for (;;) {
        ring_[static_cast<std::size_t>(count % 1024)] = static_cast<std::uint16_t>(a);
        ++count;
        const std::uint32_t next = a + LengthAt(a);
        if (next >= first || next > EndOfMemory) break;
        a = next;
    }
    // n is the position of the last start before first, and the new first row lies rows - 1
    // positions earlier, so the page ends just above the old first row. Example: rows 10, count
    // 25, n 24: position 15 becomes the first row.
    const int n = count - 1;
    SetFirst(n > rows ? ring_[static_cast<std::size_t>((n - (rows - 1)) % 1024)] : pageStart);
    Refill();
    return true;
}

bool InstructionPanel::PageDown() {
    const int rows = VisibleRows();
    const int last = rows - 1;
    if (rows <= 0) return false;
    const std::uint32_t end = EndMarker();
    if (end >= EndOfMemory && CursorRow() == last) return false;
    // When the instruction after the view's end would pass the end of memory, the cursor goes to
    // the last row.
    if (end + LengthAt(end) >= EndOfMemory) SetCursorRow(last);
    // Up to two pages of starts: a whole next page moves by one page; a
    // partial one shows the last page of memory instead.
    std::vector<std::uint16_t> starts{FirstAddress()};
    std::uint32_t a = FirstAddress();
    // Example: rows 10 and only 14 starts left in memory: first becomes starts[4], so the last 10
    // starts fill the view with the cursor on the last row.
    while (static_cast<int>(starts.size()) < 2 * rows) {
        const std::uint32_t next = a + LengthAt(a);
        if (next > EndOfMemory) break;
        a = next;
        starts.push_back(static_cast<std::uint16_t>(a));
    }
    const int m = static_cast<int>(starts.size());
    if (m >= 2 * rows) {
        SetFirst(starts[static_cast<std::size_t>(rows)]);
    } else {
        SetFirst(starts[static_cast<std::size_t>(std::max(0, m - rows))]);
        SetCursorRow(last);
    }
    Refill();
    return true;
}

bool InstructionPanel::End() {
    const int rows = VisibleRows();
    if (rows <= 0) return false;
    const std::uint32_t end = EndMarker();
    // When the view already reaches the end of memory there is nothing to move to.
    if (end + LengthAt(end) >= EndOfMemory) return false;
    const InstructionIndex& index = Index();
    // Walks every start from the index page that holds 0xFFFF to the end; with 30 starts and rows
    // 10, position 20 becomes the first row.
    std::uint32_t a = index.PageStart(index.FindPage(0xFFFF));
    int count = 0;
    while (a <= EndOfMemory) {
        ring_[static_cast<std::size_t>(count % 1024)] = static_cast<std::uint16_t>(a);
        ++count;
        a += LengthAt(a);
    }
    // count is the position of the first start beyond the end of memory.
    SetFirst(ring_[static_cast<std::size_t>(std::max(0, count - rows) % 1024)]);
    Refill();
    SetCursorRow(rows - 1);
    return true;
}

bool InstructionPanel::Home() {
    // Reports whether the view or the cursor moved; the view is refilled only when it did not
    // already start at 0.
    const bool moved = FirstAddress() != 0 || CursorRow() != 0;
    if (FirstAddress() != 0) {
        SetFirst(0);
        Refill();
    }
    SetCursorRow(0);
    return moved;
}

// ---- following PC and the mark ---------------------------------------------------

void InstructionPanel::SetPC(std::uint16_t p) {
    // p counts as on view when it lies between the first row and EndMarker; otherwise p becomes
    // the first row. The repaint always runs so the arrow follows PC.
    if (p < FirstAddress() || p >= EndMarker()) {
        SetFirst(p);
        Refill();
    }
    viewport()->update();
}

void InstructionPanel::MarkAddress(std::uint16_t address) {
    if (address < FirstAddress() || address >= EndMarker()) {
        SetFirst(address);
        Refill();
    }
    // The mark stays on this address until the next MarkAddress.
    marked_ = address;
    viewport()->update();
}

void InstructionPanel::GoToAddress() {
    ValueDialog dlg(this);
    dlg.SetPrompt(QStringLiteral("Enter a Valid Address"));
    std::int32_t value = 0;
    // The dialog accepts 0 to 0xFFFF and starts from "0"; a refusal leaves the view and cursor as
    // they were.
    if (!dlg.Ask(value, 0, 0xFFFF, QStringLiteral("0"))) return;
    const auto a = static_cast<std::uint16_t>(value);
    // The row whose instruction holds a, if any is on view.
    const auto rowOf = [this](std::uint32_t address) {
        for (int i = 0; i < VisibleRows(); ++i) {
            const std::uint32_t r = RowAt(i).address & 0xFFFF;
            // An address inside an instruction's bytes belongs to that row: a row at 0x0200 with 3
            // bytes holds 0x0201.
            if (r <= address && address < r + LengthAt(r)) return i;
        }
        return -1;
    };
    int row = rowOf(a);
    if (row < 0) {
        const int rows = VisibleRows();
        // The first row is pulled back so that rows addresses fit: with rows 10 and a = 0xFFFA,
        // the first row becomes 0xFFF6.
        SetFirst(static_cast<std::uint32_t>(a) + rows > EndOfMemory
                     ? static_cast<std::uint16_t>(EndOfMemory - rows + 1)
                     : a);
        Refill();
        // If a falls inside an instruction that starts before the new first row, no row holds it
        // and the cursor goes to row 0.
        row = std::max(0, rowOf(a));
    }
    SetCursorRow(row);
}

// ---- input -----------------------------------------------------------------------

bool InstructionPanel::OnKey(int key, Qt::KeyboardModifiers modifiers) {
    switch (key) {
    case Qt::Key_Home:
        return Home();
    case Qt::Key_F9:
        // Ctrl+F9 switches the breakpoint at the cursor; plain F9 toggles it.
        if (modifiers & Qt::ControlModifier) {
            SwitchBreakpoint();
            return true;
        }
        return ToggleBreakpoint();
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        return false; // no rows to add or take away here
    default:
        return PanelList::OnKey(key, modifiers); // paging, lines, Go to Address
    }
}

void InstructionPanel::keyPressEvent(QKeyEvent* event) {
    // Keypad + and - are swallowed; other keys apart from F9 go to the base list.
    if (event->key() != Qt::Key_F9) {
        if ((event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus) &&
            (event->modifiers() & Qt::KeypadModifier)) {
            event->accept(); // the keypad keys have no use here
            return;
        }
        PanelList::keyPressEvent(event);
        return;
    }
    // While the run thread is active F9 is ignored, so it passes on to the parent widget.
    if (Host().IsRunThreadActive()) {
        event->ignore();
        return;
    }
    event->accept();
    if (OnKey(event->key(), event->modifiers())) viewport()->update();
}

void InstructionPanel::OnScroll(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: {
        // One line down moves only when the instruction after the view's end still ends below the
        // end of memory.
        const std::uint32_t end = EndMarker();
        if (end + LengthAt(end) < EndOfMemory)
            SetFirst(static_cast<std::uint16_t>(FirstAddress() + LengthAt(FirstAddress())));
        break;
    }
    case QAbstractSlider::SliderSingleStepSub:
        if (FirstAddress() != 0) SetFirst(InstructionBefore(FirstAddress()));
        break;
    case QAbstractSlider::SliderPageStepAdd:
        PageDown();
        break;
    case QAbstractSlider::SliderPageStepSub:
        PageUp();
        break;
    default:
        break;
    }
}

// ---- breakpoints, source, modify ---------------------------------------------------

bool InstructionPanel::ToggleBreakpoint() {
    if (!CursorRowValid()) return false;
    // Returning true makes keyPressEvent repaint; BreakpointsChanged repaints as well when the
    // document changes.
    channel_.ToggleBreakpointAt(CursorAddress());
    return true;
}

void InstructionPanel::SwitchBreakpoint() {
    if (!CursorRowValid()) return;
    channel_.SwitchBreakpointAt(CursorAddress());
    viewport()->update();
}

void InstructionPanel::PrepareMenu() {
    bool exists = false;
    if (doc_ && CursorRowValid()) {
        const std::uint16_t a = CursorAddress();
        // The breakpoint list is read inside the run controller's callback; Switch Breakpoint is
        // enabled only when one exists at the cursor.
        doc_->RunControl().ReadBreakpoints(
            [&](const BreakpointList& l) { exists = l.BreakpointExists(a); });
    }
    MenuAction(ID_SWITCH_BREAKPOINT)->setEnabled(exists);
}

void InstructionPanel::ShowSource() {
    if (!CursorRowValid()) return;
    try {
        // A Diagnostic from the channel, such as an address with no source line, is shown in an
        // error box.
        channel_.ShowSourceLine(CursorAddress());
    } catch (const Diagnostic& e) {
        ErrorBox(QString::fromLatin1(e.GetMessage().c_str()));
    }
}

void InstructionPanel::Modify() {
    // Editing needs a document, a row under the cursor and a stopped machine.
    if (!doc_ || !CursorRowValid() || Host().IsRunning()) return;
    const std::uint16_t a = CursorAddress();
    EnterInstructionDialog dlg(this);
    dlg.SetLocation(QString::asprintf("0x%04x", a));
    // Both fields start in hexadecimal with a 0x prefix: the cursor address and its current
    // disassembly.
    dlg.SetInstruction(InstructionTextAt(Host().GetMachine().memory, a, "0x"));
    if (dlg.exec() == QDialog::Accepted) {
        // Both texts are cut to 63 characters, and the instruction is converted to Latin-1.
        const std::string location = dlg.Location().left(MaxModifyText).toStdString();
        const std::string text = dlg.Instruction().left(MaxModifyText).toLatin1().toStdString();
        std::int32_t at = 0;
        // A location that does not parse assembles nothing, but the panel still refreshes below.
        if (!ParseNumber(location, at)) {
            Messages::Show(this, QMessageBox::NoIcon, QStringLiteral("Error"),
                           QStringLiteral("Invalid Number "));
        } else {
            try {
                // The location is cut to 16 bits: 0x12345 assembles at 0x2345.
                doc_->Parser().AssembleLine(static_cast<std::uint16_t>(at), text);
                Host().MachineEdited();
                viewport()->update();
            } catch (const Diagnostic& e) {
                Messages::Show(this, QMessageBox::Warning, QStringLiteral("Exception"),
                               QString::fromLatin1(e.GetMessage().c_str()));
            }
        }
    }
    Refresh();
}

// ---- drawing -----------------------------------------------------------------------

ArrowMark InstructionPanel::PcArrow(int top, int rowHeight) {
    ArrowMark arrow(Qt::black, PcFill);
    // The arrows are centred on the row; the PC arrow at x 25, the mark arrow at x 0 and the dot
    // at x 12 all fall inside LeftMargin.
    arrow.SetGeometry(25, top + rowHeight / 2, 10, -90);
    return arrow;
}

ArrowMark InstructionPanel::MarkArrow(int top, int rowHeight) {
    ArrowMark arrow(Qt::black, MarkFill);
    arrow.SetGeometry(0, top + rowHeight / 2, 10, -90);
    return arrow;
}

CircleMark InstructionPanel::BreakpointDot(int top, bool enabled) {
    CircleMark dot(DotColour, DotColour);
    dot.SetGeometry(12, top + 2, 11);
    dot.SetFilled(enabled);
    return dot;
}

void InstructionPanel::paintEvent(QPaintEvent* event) {
    PanelList::paintEvent(event);
    const int rows = std::min(VisibleRows(), RowCount());
    // Breakpoint states of the rows, read under the list's lock.
    std::vector<int> dots(static_cast<std::size_t>(std::max(0, rows)), -1);
    if (doc_) {
        doc_->RunControl().ReadBreakpoints([&](const BreakpointList& l) {
            for (int i = 0; i < rows; ++i) {
                const auto a = static_cast<std::uint16_t>(RowAt(i).address);
                if (l.BreakpointExists(a))
                    dots[static_cast<std::size_t>(i)] = l.IsBreakpointEnabled(a);
            }
        });
    }
    const std::uint16_t pc = Shown().PC;
    const QColor background = palette().color(QPalette::Base);
    QPainter p(viewport());
    // The marks are painted over the rows the base class has already drawn.
    for (int i = 0; i < rows; ++i) {
        const auto a = static_cast<std::uint16_t>(RowAt(i).address);
        const int top = i * RowHeight();
        if (a == pc) PcArrow(top, RowHeight()).Draw(p, false, background);
        if (marked_ && *marked_ == a) MarkArrow(top, RowHeight()).Draw(p, false, background);
        if (dots[static_cast<std::size_t>(i)] >= 0)
            BreakpointDot(top, dots[static_cast<std::size_t>(i)] == 1).Draw(p, false, background);
    }
}
