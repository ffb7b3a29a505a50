/*
 * Gives each simulator panel a grid of text rows over a first address, a cursor row and an end
 * marker. A subclass supplies Fill, which writes rows through SetRow and returns the last address
 * shown. Keys, the scroll bar, mouse clicks and Go to only move firstAddress_ and cursorRow_ and
 * call Refill; paintEvent then draws the rows. Layout must first run through Bind before a resize
 * relays out. Keys, scroll commands, double clicks and Go to are dropped while the host's run
 * thread is active.
 */
#include "simulator/PanelList.h"

#include "session/CommandTable.h"
#include "session/Theme.h"

#include "simulator/SimFont.h"
#include "simulator/ValueDialog.h"

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {
// Pixels between the row's edge (where the cursor frame is drawn) and its text.
constexpr int RowInset = 1;
} // namespace

PanelList::PanelList(PanelHost& host, bool scrollBar, QWidget* parent)
    : QAbstractScrollArea(parent), host_(host) {
    // Row height and the text origin are measured from this font, taken at the widget's current
    // point size.
    setFont(SimFixedFont(font().pointSize()));
    setFocusPolicy(Qt::StrongFocus);
    // Right clicks raise no context menu event; mouseReleaseEvent opens the panel's own menu
    // instead.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // The bar serves only as line and page buttons: OnScrollAction turns each action into a move
    // of the first address.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &PanelList::OnScrollAction);

    menu_ = new QMenu(this);
    // Only Modify starts enabled; ShowContextMenu sets it for each popup, and PrepareMenu runs
    // after that for subclasses.
    const struct {
        MenuId id;
        bool enabled;
    } items[] = {
        {ID_MODIFY, true},       {ID_TOGGLE_BREAKPOINT, false}, {ID_SWITCH_BREAKPOINT, false},
        {ID_SHOW_SOURCE, false}, {ID_HELP_ON, false},
    };
    for (const auto& item : items) {
        // AddGoToMenuItem inserts before the first separator, so Go to lands just above Show
        // Source.
        if (item.id == ID_SHOW_SOURCE) menu_->addSeparator();
        QAction* action = MakeMenuAction(item.id);
        action->setEnabled(item.enabled);
        menu_->addAction(action);
    }
    connect(MenuAction(ID_MODIFY), &QAction::triggered, this, [this] { ModifyIfValid(); });
    connect(MenuAction(ID_TOGGLE_BREAKPOINT), &QAction::triggered, this, [this] {
        // Repaints only when the subclass reports that a breakpoint changed.
        if (ToggleBreakpoint()) Refresh();
    });
    connect(MenuAction(ID_SWITCH_BREAKPOINT), &QAction::triggered, this,
            [this] { SwitchBreakpoint(); });
    connect(MenuAction(ID_SHOW_SOURCE), &QAction::triggered, this, [this] { ShowSource(); });
}

PanelList::~PanelList() = default;

// The menu's own keys are the panel's (G, Enter), not shortcuts: an item shows
// the table's text without taking a key from the windows.
QAction* PanelList::MakeMenuAction(MenuId id) {
    QAction* action = CommandTable::MakeAction(id, menu_);
    action->setShortcuts({});
    return action;
}

void PanelList::AddGoToMenuItem() {
    if (MenuAction(ID_GO_TO_ADDRESS)) return;
    // Before the separator that leads to Show Source; the key in the
    // shortcut column.
    QAction* before = nullptr;
    for (QAction* action : menu_->actions())
        if (action->isSeparator()) {
            before = action;
            break;
        }
    QAction* goTo = MakeMenuAction(ID_GO_TO_ADDRESS);
    // With no separator, before stays null and insertAction appends the item at the end.
    menu_->insertAction(before, goTo);
    connect(goTo, &QAction::triggered, this, [this] {
        if (!host_.IsRunThreadActive()) GoToAddress();
    });
}

QColor PanelList::ChangedColour() const {
    return Theme::ChangeMark(palette().color(QPalette::Base));
}

QAction* PanelList::MenuAction(MenuId id) const {
    // Matches the id stored as the action's data, and gives null for an id not in the menu, such
    // as Go to before AddGoToMenuItem.
    for (QAction* action : menu_->actions())
        if (action->data().toInt() == id) return action;
    return nullptr;
}

QSize PanelList::sizeHint() const {
    return {120, 200};
}

void PanelList::Bind() {
    Layout();
    // The returned end marker is what LineDown, PageDown and End compare with maximum_.
    endMarker_ = Fill(firstAddress_, true);
    viewport()->update();
}

int PanelList::RowHeightFor(const QFont& font) {
    return QFontMetrics(font).height() + 2 * RowInset;
}

QPoint PanelList::TextOrigin(int row) const {
    // x is two pixels right of the margin; y is the row's top plus the inset plus the ascent,
    // which puts it on the baseline. Row 2 with rows of 17, inset 1 and ascent 12 gives y = 47.
    return {leftMargin_ + 2, row * rowHeight_ + RowInset + QFontMetrics(font()).ascent()};
}

void PanelList::Layout() {
    rowHeight_ = RowHeightFor(font());
    // Integer division counts whole rows only; a partly shown bottom row is painted but is not
    // counted here.
    visibleRows_ = viewport()->height() / rowHeight_;
    // A count fixed by SetValidRows survives resizes; otherwise every visible row is valid for
    // Modify.
    validRows_ = fixedValidRows_ >= 0 ? fixedValidRows_ : visibleRows_;
    // Four spare rows past the visible ones; RowCount counts them, and the cursor clamps and mouse
    // clicks use it.
    rows_.assign(static_cast<std::size_t>(visibleRows_ + 4), Row{});
    cursorRow_ = std::clamp(cursorRow_, 0, std::max(0, visibleRows_ - 1));
    QScrollBar* bar = verticalScrollBar();
    // The range is three pages deep and the slider sits at ScrollHome, so a line or page step is
    // always possible either way. With 8 visible rows the range is 0..23, the page step 8 and home
    // 6.
    bar->setRange(0, std::max(1, 3 * visibleRows_ - 1));
    bar->setPageStep(std::max(1, visibleRows_));
    bar->setSliderPosition(ScrollHome());
    laidOut_ = true;
    AfterLayout();
}

int PanelList::ScrollHome() const {
    return 3 * visibleRows_ / 4;
}

void PanelList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Before the first Bind there are no rows laid out, so a resize is ignored.
    if (!laidOut_) return;
    const int rows = viewport()->height() / std::max(1, rowHeight_);
    // Only a change in the number of whole rows relays out; pixel changes within a row keep the
    // rows.
    if (rows == visibleRows_) return;
    Layout();
    // Layout has reset every Row, so the rows are filled again without marking.
    Refill();
}

void PanelList::Refresh() {
    endMarker_ = Fill(firstAddress_, true);
    viewport()->update();
}

std::uint16_t PanelList::Fill(std::uint16_t, bool) {
    return 0;
}

void PanelList::SetRow(int i, std::uint32_t address, std::uint32_t value, bool markChanges,
                       const QString& text) {
    Row& row = RowRef(i);
    // previous is updated even when marking is off. The next marked fill then compares with what
    // this fill showed, and a scroll through Refill restarts the comparison.
    row.changed = markChanges && value != row.previous;
    row.previous = value;
    row.address = address;
    row.text = text;
}

void PanelList::SetCursorRow(int row) {
    // The clamp includes the spare rows; with rows_ empty the cursor becomes 0.
    cursorRow_ = std::clamp(row, 0, std::max(0, RowCount() - 1));
    viewport()->update();
}

void PanelList::ModifyIfValid() {
    if (CursorRowValid()) Modify();
}

// Navigation ----------------------------------------------------------------

bool PanelList::LineUp() {
    // The cursor moves first; only from the top row does the view scroll back one address.
    if (cursorRow_ > 0) {
        --cursorRow_;
        return true;
    }
    if (firstAddress_ > 0) {
        --firstAddress_;
        Refill();
        return true;
    }
    return false;
}

bool PanelList::LineDown() {
    if (visibleRows_ <= 0) return false;
    if (cursorRow_ < visibleRows_ - 1) {
        ++cursorRow_;
        return true;
    }
    // An end marker at maximum_ means the last address is already on view.
    if (endMarker_ == maximum_) return false;
    ++firstAddress_;
    Refill();
    return true;
}

bool PanelList::PageUp() {
    if (cursorRow_ == 0 && firstAddress_ == 0) return false;
    // With 8 visible rows, first 20 becomes 12 and the cursor stays; first 5 becomes 0 and the
    // cursor goes to the top row.
    if (firstAddress_ >= visibleRows_) {
        firstAddress_ = static_cast<std::uint16_t>(firstAddress_ - visibleRows_);
    } else {
        firstAddress_ = 0;
        cursorRow_ = 0;
    }
    Refill();
    return true;
}

bool PanelList::PageDown() {
    if (visibleRows_ <= 0) return false;
    const int last = visibleRows_ - 1;
    if (endMarker_ == maximum_ && cursorRow_ == last) return false;
    // The sum is widened to 32 bits. Example: maximum 0xFF, 8 rows, end marker 0xF9 gives 0x101,
    // which is past the maximum, so first becomes 0xF8, the page ends at 0xFF and the cursor goes
    // to the last row.
    if (static_cast<std::uint32_t>(endMarker_) + visibleRows_ > maximum_) {
        firstAddress_ = static_cast<std::uint16_t>(maximum_ - visibleRows_ + 1);
        cursorRow_ = last;
    } else {
        firstAddress_ = static_cast<std::uint16_t>(firstAddress_ + visibleRows_);
    }
    Refill();
    return true;
}

bool PanelList::End() {
    if (visibleRows_ <= 0) return false;
    const int last = visibleRows_ - 1;
    // The last address is already shown, so only the cursor moves; a second End reports no change.
    if (endMarker_ == maximum_) {
        if (cursorRow_ == last) return false;
        cursorRow_ = last;
        return true;
    }
    firstAddress_ = static_cast<std::uint16_t>(maximum_ - visibleRows_ + 1);
    Refill();
    cursorRow_ = last;
    return true;
}

void PanelList::GoToAddress() {
    ValueDialog dlg(this);
    dlg.SetPrompt(QStringLiteral("Enter a Valid Address"));
    std::int32_t a = 0;
    // Ask limits the address to 0..maximum_ with 0 as the default; when it returns false, nothing
    // moves.
    if (!dlg.Ask(a, 0, static_cast<std::int32_t>(maximum_), QStringLiteral("0"))) return;
    ShowAddress(static_cast<std::uint16_t>(a));
}

void PanelList::ShowAddress(std::uint16_t address) {
    const std::int32_t a = address;
    // An address inside the filled rows only moves the cursor: first 0x10, end marker 0x17 and
    // address 0x13 put the cursor on row 3.
    if (a >= firstAddress_ && a <= endMarker_ && a - firstAddress_ < RowCount()) {
        cursorRow_ = a - firstAddress_;
    } else {
        // Otherwise the address goes to the top row, unless that would run past maximum_; then the
        // last full page is shown. The sum is 64-bit.
        if (static_cast<std::int64_t>(a) + visibleRows_ > maximum_)
            firstAddress_ = static_cast<std::uint16_t>(maximum_ - visibleRows_ + 1);
        else
            firstAddress_ = static_cast<std::uint16_t>(a);
        Refill();
        cursorRow_ = 0;
    }
    viewport()->update();
}

// Input ---------------------------------------------------------------------

bool PanelList::OnKey(int key, Qt::KeyboardModifiers modifiers) {
    switch (key) {
    case Qt::Key_PageUp:
        return PageUp();
    case Qt::Key_PageDown:
        return PageDown();
    case Qt::Key_End:
        return End();
    case Qt::Key_Home:
        // Already at the top, so false is returned and keyPressEvent skips the repaint.
        if (firstAddress_ == 0 && cursorRow_ == 0) return false;
        firstAddress_ = 0;
        cursorRow_ = 0;
        endMarker_ = Fill(0, false);
        return true;
    case Qt::Key_Up:
        return LineUp();
    case Qt::Key_Down:
        return LineDown();
    case Qt::Key_G:
        GoToAddress();
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        // Only the keypad's plus and minus, as in OwnsKey; the main keyboard's keys go to the
        // window.
        if (!(modifiers & Qt::KeypadModifier)) return false;
        if (key == Qt::Key_Plus)
            PlusKey();
        else
            MinusKey();
        // The rows are refilled with marking, so values the subclass hook altered show as changed.
        endMarker_ = Fill(firstAddress_, true);
        return true;
    default:
        return false;
    }
}

void PanelList::keyPressEvent(QKeyEvent* event) {
    // While the run thread touches the machine, every key goes on to the window.
    if (host_.IsRunThreadActive()) {
        event->ignore();
        return;
    }
    const int key = event->key();
    if (!OwnsKey(key, event->modifiers())) {
        event->ignore(); // Enter, Esc and the shortcuts belong to the window
        return;
    }
    event->accept();
    // OnKey returns whether anything moved; only then is the viewport repainted.
    if (OnKey(key, event->modifiers())) viewport()->update();
}

bool PanelList::OwnsKey(int key, Qt::KeyboardModifiers modifiers) const {
    // Must list the same keys that OnKey handles; a key left out here never reaches OnKey.
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End ||
           key == Qt::Key_Home || key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_G ||
           ((key == Qt::Key_Plus || key == Qt::Key_Minus) && (modifiers & Qt::KeypadModifier));
}

void PanelList::OnDoubleClick() {
    ModifyIfValid();
}

void PanelList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
    setFocus(Qt::MouseFocusReason);
    // Both buttons move the cursor, so a right click's menu acts on the clicked row. For example,
    // y = 40 with rows of 17 gives row 2.
    const int row = static_cast<int>(event->position().y()) / std::max(1, rowHeight_);
    cursorRow_ = std::clamp(row, 0, std::max(0, RowCount() - 1));
    viewport()->update();
}

void PanelList::mouseReleaseEvent(QMouseEvent* event) {
    // The menu opens when the right button is released, after mousePressEvent has moved the
    // cursor.
    if (event->button() == Qt::RightButton) ShowContextMenu(event->globalPosition().toPoint());
}

void PanelList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (host_.IsRunThreadActive()) return;
    OnDoubleClick();
}

void PanelList::wheelEvent(QWheelEvent* event) {
    // The event is accepted and dropped, so the wheel neither scrolls the panel nor reaches the
    // parent.
    event->accept();
}

void PanelList::ShowContextMenu(const QPoint& globalPos) {
    // Paints the moved cursor at once, before the popup opens over the panel.
    viewport()->repaint();
    // Modify is refused while a program executes, single steps included.
    MenuAction(ID_MODIFY)->setEnabled(!host_.IsRunning());
    // Like the G key, not while the run thread owns the panels.
    if (QAction* goTo = MenuAction(ID_GO_TO_ADDRESS)) goTo->setEnabled(!host_.IsRunThreadActive());
    // Runs after the base enabling, so a subclass's settings take effect.
    PrepareMenu();
    menu_->popup(globalPos);
}

void PanelList::OnScrollAction(int action) {
    QScrollBar* bar = verticalScrollBar();
    // While the run thread is active the command is dropped, but the slider is still moved back to
    // home.
    if (!host_.IsRunThreadActive()) {
        OnScroll(action);
        Refill();
        viewport()->update();
    }
    // The bar only delivers line and page commands; its box never wanders.
    bar->setSliderPosition(ScrollHome());
}

void PanelList::OnScroll(int action) {
    if (action == QAbstractSlider::SliderSingleStepAdd) {
        // Moves down only while first plus the visible rows stays within maximum_. With maximum
        // 0xFF and 8 rows, first 0xF7 can step to 0xF8, whose last row is 0xFF, and no further.
        if (static_cast<std::uint32_t>(firstAddress_) + visibleRows_ <= maximum_) ++firstAddress_;
    } else if (action == QAbstractSlider::SliderSingleStepSub) {
        if (firstAddress_ > 0) --firstAddress_;
    }
}

void PanelList::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The selection fill and the cursor row's text colour depend on focus, so focus changes
    // repaint.
    viewport()->update();
}

void PanelList::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Drawing -------------------------------------------------------------------

void PanelList::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const QPalette& pal = palette();
    const QColor background = pal.color(QPalette::Base);
    // The cursor frame is the inverse of the background, so it shows on light and dark themes
    // alike.
    const QColor frame(255 - background.red(), 255 - background.green(), 255 - background.blue());
    const int width = viewport()->width();
    // Rounded up so that a partly visible last row is drawn too: 100 pixels with rows of 17 draws
    // 6 rows.
    const int drawn = (viewport()->height() + rowHeight_ - 1) / rowHeight_;
    p.fillRect(viewport()->rect(), background);
    for (int i = 0; i < drawn; ++i) {
        const QRect item(0, i * rowHeight_, width, rowHeight_);
        const QRect textRect = item.adjusted(leftMargin_, 0, 0, 0);
        // The text line inside the cursor frame.
        const QRect clip = textRect.adjusted(0, RowInset, 0, -RowInset);
        if (i == cursorRow_) {
            // The fill appears only with focus; the frame marks the cursor row of an unfocused
            // panel too.
            if (hasFocus()) p.fillRect(textRect, SelectionFill());
            p.setPen(frame);
            p.setBrush(Qt::NoBrush);
            p.drawRect(textRect.adjusted(0, 0, -1, -1));
        }
        // Before Layout, rows_ is empty, so only the background and the cursor frame are drawn.
        if (i >= RowCount()) continue;
        const Row& row = rows_[static_cast<std::size_t>(i)];
        if (row.text.isEmpty()) continue;
        const TextStyle style = RowTextStyle(i, row.changed);
        p.save();
        // The clip keeps the glyphs inside the text line, so they never paint over the frame.
        p.setClipRect(clip);
        p.setPen(style.colour);
        if (style.underline) {
            QFont underlined = font();
            underlined.setUnderline(true);
            p.setFont(underlined);
        }
        // Unchanged text of the row (the Memory panel's other bytes) in the
        // row's own colour.
        DrawRowText(p, i, RowTextStyle(i, false).colour);
        p.restore();
    }
}

bool PanelList::RowSelected(int row) const {
    return row == cursorRow_ && hasFocus();
}

QColor PanelList::SelectionFill() const {
    constexpr double Readable = 4.5;
    const QColor text = palette().color(QPalette::HighlightedText);
    QColor fill = palette().color(QPalette::Highlight);
    // The palette's highlight is used as it is when its contrast with the text is already at least
    // 4.5.
    if (Theme::Contrast(text, fill) >= Readable) return fill;
    // Text lighter than the fill means the fill is darkened; darker text means it is lightened.
    const bool darken = Theme::RelativeLuminance(text) > Theme::RelativeLuminance(fill);
    float h, s, l, a;
    fill.getHslF(&h, &s, &l, &a);
    // Lightness steps by 0.01 until the contrast is reached or lightness hits 0 or 1; at that
    // limit the fill is returned as it is.
    while (Theme::Contrast(text, fill) < Readable && l > 0.0f && l < 1.0f) {
        l = darken ? std::max(0.0f, l - 0.01f) : std::min(1.0f, l + 0.01f);
        fill = QColor::fromHslF(h, s, l, a);
    }
    return fill;
}

PanelList::TextStyle PanelList::RowTextStyle(int row, bool changed) const {
    const QPalette& pal = palette();
    // On the selected row a change is underlined rather than coloured.
    if (RowSelected(row)) return {pal.color(QPalette::HighlightedText), changed};
    return {changed ? ChangedColour() : pal.color(QPalette::Text), false};
}

void PanelList::DrawRowText(QPainter& painter, int row, const QColor&) {
    // The base draws all the text in the pen that paintEvent set from RowTextStyle; the colour
    // argument is left for overrides.
    painter.drawText(TextOrigin(row), RowAt(row).text);
}
