#include "simulator/SimLayout.h"

#include "simulator/ColourLabel.h"
#include "simulator/FlagPanel.h"
#include "simulator/InstructionPanel.h"
#include "simulator/MemoryPanel.h"
#include "simulator/PortPanel.h"
#include "simulator/RegisterPanel.h"
#include "simulator/SimFont.h"
#include "simulator/StackPanel.h"
#include "simulator/SymbolList.h"
#include "simulator/TStateBar.h"
#include "simulator/WatchPanel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Dialog units of the window's font: the panels keep their proportions
// whatever the font size.
struct Dlu {
    explicit Dlu(const QFont& font) {
        const QFontMetrics m(font);
        baseX = std::max(4, m.averageCharWidth());
        baseY = std::max(8, m.height());
    }
    int X(int units) const { return units * baseX / 4; }
    int Y(int units) const { return units * baseY / 8; }
    int baseX;
    int baseY;
};

// The scroll area around the panels: no frame, and keys are left to the
// panels and the window (the arrows and page keys move the panels' cursors).
class PanelScroll final : public QScrollArea {
public:
    explicit PanelScroll(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override { e->ignore(); }
};

// In a dock a list panel may be smaller than in the window (half as wide,
// a few rows high): the main window's splitters, not the panel, decide.
constexpr int DockedListHeight = 80;

} // namespace

SimLayout::SimLayout(QWidget& window, PanelHost& host, SourceDocument& doc, DebugChannel& channel,
                     QToolBar* toolBar, QAction* zeroTStates)
    : window_(window), toolBar_(toolBar) {
    QWidget* w = &window;
    const Dlu dlu(w->font());
    const int panelPoints = w->font().pointSize();
    const int small = dlu.Y(3);
    // The sizes of the fixed layout are the least a panel gets; the window
    // can grow, and the list panels take the extra room as more rows.
    auto sized = [&](PanelList* panel, int width, int height, bool grows) {
        panel->setFont(SimFixedFont(panelPoints));
        panel->setMinimumSize(dlu.X(width), dlu.Y(height));
        panel->setSizePolicy(grows ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                             grows ? QSizePolicy::Expanding : QSizePolicy::Fixed);
        if (!grows) panel->setFixedSize(dlu.X(width), dlu.Y(height));
        return panel;
    };
    instructions_ = new InstructionPanel(host, &doc, channel, w);
    memory_ = new MemoryPanel(host, w);
    registers_ = new RegisterPanel(host, w);
    flags_ = new FlagPanel(host, w);
    stack_ = new StackPanel(host, w);
    ports_ = new PortPanel(host, w);
    sized(instructions_, 137, 193, true);
    sized(memory_, 61, 193, true);
    sized(registers_, 46, 128, false);
    sized(flags_, 47, 54, false);
    sized(stack_, 55, 65, true);
    // Room for the widest row: its address beside the text ("FFEC: SP+10 0000").
    stack_->setMinimumWidth(std::max(stack_->minimumWidth(), stack_->WidestRowWidth()));
    sized(ports_, 53, 115, true);
    symbols_ = new SymbolList(w);
    symbols_->setObjectName(QStringLiteral("symbols"));
    symbols_->setFont(SimFixedFont(panelPoints));
    symbols_->setMinimumSize(std::max(dlu.X(80), symbols_->sizeHint().width()), dlu.Y(65));
    watches_ = new WatchPanel(host, doc, w);
    watches_->setObjectName(QStringLiteral("watches"));
    watches_->setMinimumSize(dlu.X(80), dlu.Y(65));

    // A panel under its caption: captions and fixed panels keep their size, a
    // growing panel takes the height its stretch gives it.
    auto part = [&](const char* name, QWidget* panel, bool fixed) {
        const QString title = QString::fromLatin1(name);
        auto* caption = new ColourLabel(
            title == QLatin1String("Memory") ? QStringLiteral("Memory Dump") : title);
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(small);
        column->addWidget(caption, 0, Qt::AlignLeft);
        if (fixed)
            column->addWidget(panel, 0, Qt::AlignLeft);
        else
            column->addWidget(panel, 1);
        if (fixed) box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        SimPart& p =
            AddPart(QString(title).remove(QLatin1Char(' ')), caption->text(), box, caption, fixed);
        p.panel = panel;
        p.least = panel->minimumSize();
        return &p;
    };
    // One column of parts; stretch 0 keeps a part's size.
    auto column = [small](std::initializer_list<std::pair<SimPart*, int>> parts) {
        auto* box = new QVBoxLayout;
        box->setSpacing(small);
        bool grows = false;
        for (const auto& [p, stretch] : parts) {
            p->box = box;
            p->index = box->count();
            p->stretch = stretch;
            if (stretch > 0)
                box->addWidget(p->widget, stretch);
            else
                box->addWidget(p->widget, 0, Qt::AlignLeft);
            grows = grows || stretch > 0;
        }
        if (!grows) box->addStretch();
        return box;
    };
    auto* panels = new QHBoxLayout;
    panels->setSpacing(dlu.X(12));
    panels->addLayout(column({{part("Instructions", instructions_, false), 1}}), 3);
    panels->addLayout(column({{part("Memory", memory_, false), 1}}), 2);
    panels->addLayout(
        column({{part("Registers", registers_, true), 0}, {part("Flags", flags_, true), 0}}), 0);
    panels->addLayout(
        column({{part("Stack", stack_, false), 1}, {part("Ports", ports_, false), 2}}), 1);
    panels->addLayout(
        column({{part("Symbols", symbols_, false), 1}, {part("Watches", watches_, false), 1}}), 1);

    // The panels scroll only on a screen smaller than their least size (a
    // small monitor at a large scale factor); elsewhere the window's least
    // size is theirs (see FitPanelsToScreen).
    auto* content = new QWidget;
    content->setLayout(panels);
    scroll_ = new PanelScroll(w);
    scroll_->setWidget(content);

    // The T-state row under the panels; its button zeroes the total.
    tstates_ = new TStateBar(zeroTStates, w);
    auto* left = new QVBoxLayout;
    left->setSpacing(small);
    left->addWidget(scroll_, 1);
    SimPart& row =
        AddPart(QStringLiteral("TStates"), QStringLiteral("T-states"), tstates_, nullptr, false);
    row.box = left;
    row.index = left->count();
    row.panel = tstates_;
    left->addWidget(tstates_);

    outer_ = new QHBoxLayout(w);
    outer_->setContentsMargins(dlu.X(7), dlu.Y(7), dlu.X(4), dlu.Y(7));
    outer_->setSpacing(dlu.X(8));
    outer_->addLayout(left, 1);
    outer_->addWidget(toolBar_, 0, Qt::AlignTop | Qt::AlignRight);
    outer_->setSizeConstraint(QLayout::SetMinimumSize);
}

SimPart& SimLayout::AddPart(const QString& name, const QString& title, QWidget* content,
                            ColourLabel* caption, bool fixed) {
    SimPart p;
    p.name = name;
    p.title = title;
    p.widget = content;
    p.caption = caption;
    p.fixed = fixed;
    parts_.push_back(p);
    return parts_.back();
}

QList<PanelList*> SimLayout::Panels() const {
    return {instructions_, memory_, registers_, flags_, stack_, ports_};
}

void SimLayout::Take() {
    if (taken_) return;
    taken_ = true;
    outer_->removeWidget(toolBar_);
    toolBar_->setMinimumHeight(0); // a docked toolbar may fold into its menu
    for (SimPart& p : parts_) {
        p.box->removeWidget(p.widget);
        if (p.caption) p.caption->hide();
        if (!p.fixed && p.caption)
            p.panel->setMinimumSize(p.least.width() / 2,
                                    std::min(p.least.height(), DockedListHeight));
    }
}

void SimLayout::Return() {
    if (!taken_) return;
    taken_ = false;
    for (SimPart& p : parts_) {
        QWidget* parent = p.box->parentWidget();
        p.widget->setParent(parent ? parent : &window_);
        if (p.caption) {
            p.caption->show();
            if (!p.fixed) p.panel->setMinimumSize(p.least);
        }
        if (p.stretch > 0)
            p.box->insertWidget(p.index, p.widget, p.stretch);
        else
            p.box->insertWidget(p.index, p.widget, 0, p.fixed ? Qt::AlignLeft : Qt::Alignment());
        p.widget->show();
    }
    toolBar_->setParent(&window_);
    toolBar_->setOrientation(Qt::Vertical);
    toolBar_->setMovable(false);
    outer_->addWidget(toolBar_, 0, Qt::AlignTop | Qt::AlignRight);
    toolBar_->show();
}

// The panels' least size, or less where the screen the window opens on is
// smaller (with room for the frame, margins and toolbar).
void SimLayout::FitPanelsToScreen() {
    QWidget* content = scroll_->widget();
    QSize least = content->minimumSizeHint().expandedTo(content->minimumSize());
    int toolbarHeight = toolBar_->sizeHint().height();
    const QWidget* anchor = window_.parentWidget() ? window_.parentWidget()->window() : &window_;
    QLayout* layout = window_.layout();
    if (const QScreen* screen = anchor->screen()) {
        constexpr int FrameWidth = 8, FrameHeight = 40; // title bar and borders
        const QMargins m = layout->contentsMargins();
        const QSize avail = screen->availableGeometry().size();
        const int roomWidth = avail.width() - FrameWidth - m.left() - m.right() -
                              layout->spacing() - toolBar_->sizeHint().width();
        const int roomHeight = avail.height() - FrameHeight - m.top() - m.bottom();
        // The T-state row sits under the panels (a spacing above it at most
        // as wide as the layout's).
        const int panelRoom = roomHeight - tstates_->sizeHint().height() - layout->spacing();
        least = least.boundedTo(QSize(std::max(100, roomWidth), std::max(100, panelRoom)));
        // Lower than its buttons, the toolbar folds the rest into its menu.
        toolbarHeight = std::min(toolbarHeight, std::max(100, roomHeight));
    }
    scroll_->setMinimumSize(least);
    toolBar_->setMinimumHeight(toolbarHeight);
}
