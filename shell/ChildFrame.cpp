/*
 * An MDI subwindow that shows one document in up to two rows by two columns of panes. An outer
 * vertical splitter holds two horizontal row splitters of two cells each. A cell is either a view
 * from ViewFactory, marked with the "orvantaPane" property, or an empty placeholder. SetSplit
 * swaps cells to match the wanted rows and columns, and SplitterMoved turns user drags into splits
 * or merges. current_ follows the focused view through the event filter, and closeGuard can veto
 * closing.
 */
#include "shell/ChildFrame.h"

#include "session/SourceDocument.h"
#include "shell/ViewFactory.h"

#include <QCloseEvent>
#include <QSplitter>
#include <QVBoxLayout>

ChildFrame::ChildFrame(SourceDocument* doc, QWidget* parent) : QMdiSubWindow(parent), doc_(doc) {
    // A close that is not ignored deletes the frame.
    setAttribute(Qt::WA_DeleteOnClose);
    outer_ = new QSplitter(Qt::Vertical, this);
    outer_->setChildrenCollapsible(true);
    // All four cells exist from the start and each splitter always has two widgets; later changes
    // only replace cells, so widget(0) and widget(1) stay valid.
    for (int r = 0; r < 2; ++r) {
        rowSplitters_[r] = new QSplitter(Qt::Horizontal, outer_);
        rowSplitters_[r]->setChildrenCollapsible(true);
        for (int c = 0; c < 2; ++c)
            rowSplitters_[r]->addWidget(MakeCell(r == 0 && c == 0));
        outer_->addWidget(rowSplitters_[r]);
        connect(rowSplitters_[r], &QSplitter::splitterMoved, this,
                [this, r] { SplitterMoved(rowSplitters_[r]); });
    }
    connect(outer_, &QSplitter::splitterMoved, this, [this] { SplitterMoved(outer_); });
    // A zero second size collapses the second row and second column, leaving one pane.
    outer_->setSizes({1, 0});
    for (QSplitter* row : rowSplitters_)
        row->setSizes({1, 0});
    // The last build's error stays under the panes.
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(outer_, 1);
    // The error pane asks for the current view when it needs one, because SetSplit may replace
    // views.
    layout->addWidget(ViewFactory::CreateErrorPane(doc_, [this] { return CurrentView(); }));
    setWidget(body);
    setWindowIcon(QIcon());
}

ChildFrame::~ChildFrame() = default;

QWidget* ChildFrame::MakeCell(bool view) {
    if (!view) {
        // No minimum size, so a collapsed placeholder takes no room.
        auto* placeholder = new QWidget;
        placeholder->setMinimumSize(0, 0);
        return placeholder;
    }
    QWidget* v = ViewFactory::CreateView(doc_, nullptr);
    v->setProperty("orvantaPane", true);
    // Lets eventFilter see this view's focus changes.
    v->installEventFilter(this);
    if (!current_) current_ = v;
    return v;
}

QWidget* ChildFrame::CurrentView() const {
    if (current_) return current_;
    // When current_ was cleared, the first view in row order stands in.
    const QList<QWidget*> views = Views();
    return views.isEmpty() ? nullptr : views.first();
}

QList<QWidget*> ChildFrame::Views() const {
    QList<QWidget*> views;
    for (QSplitter* row : rowSplitters_)
        for (int c = 0; c < row->count(); ++c)
            if (row->widget(c)->property("orvantaPane").toBool()) views.append(row->widget(c));
    return views;
}

// Example: SetSplit(2, 1) from one pane turns cell (1,0) into a view. Because a row was added, the
// outer splitter is halved: a height of 301 gives {150, 151}, and qMax keeps each half at least
// MinPaneSize.
void ChildFrame::SetSplit(int rows, int columns) {
    rows = qBound(1, rows, 2);
    columns = qBound(1, columns, 2);
    const bool newRow = rows > rows_, newColumn = columns > columns_;
    rows_ = rows;
    columns_ = columns;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            const bool need = r < rows_ && c < columns_;
            QWidget* cell = rowSplitters_[r]->widget(c);
            const bool isView = cell->property("orvantaPane").toBool();
            if (need == isView) continue;
            QWidget* old = rowSplitters_[r]->replaceWidget(c, MakeCell(need));
            // Cleared so it never refers to a view that is being deleted; it is chosen again at
            // the end.
            if (old == current_) current_ = nullptr;
            old->deleteLater();
            old->hide();
        }
    }
    // Makes SplitterMoved ignore anything raised while the sizes are set here, so it cannot
    // re-enter SetSplit.
    syncing_ = true;
    auto halves = [](QSplitter* s) {
        const int total =
            qMax(2 * MinPaneSize, s->orientation() == Qt::Vertical ? s->height() : s->width());
        return QList<int>{total / 2, total - total / 2};
    };
    auto whole = [](QSplitter* s) {
        const QList<int> sizes = s->sizes();
        return QList<int>{sizes.value(0) + sizes.value(1), 0};
    };
    if (rows_ == 2 && newRow) outer_->setSizes(halves(outer_));
    // Merging folds the second size into the first, e.g. {120, 180} becomes {300, 0}.
    if (rows_ == 1) outer_->setSizes(whole(outer_));
    for (QSplitter* row : rowSplitters_) {
        if (columns_ == 2 && newColumn) row->setSizes(halves(row));
        if (columns_ == 1) row->setSizes(whole(row));
    }
    syncing_ = false;
    if (!current_) current_ = CurrentView();
}

void ChildFrame::SplitterMoved(QSplitter* splitter) {
    if (syncing_) return;
    const QList<int> sizes = splitter->sizes();
    // A divider dragged so that either side falls under MinPaneSize means one pane along that
    // axis.
    const bool two = sizes.value(0) >= MinPaneSize && sizes.value(1) >= MinPaneSize;
    if (splitter == outer_) {
        if ((rows_ == 2) != two) SetSplit(two ? 2 : 1, columns_);
        return;
    }
    // Both rows share their column positions.
    syncing_ = true;
    for (QSplitter* row : rowSplitters_)
        if (row != splitter) row->setSizes(sizes);
    syncing_ = false;
    if ((columns_ == 2) != two) {
        // The other row has already copied the sizes above, so both rows split or merge together.
        SetSplit(rows_, two ? 2 : 1);
    }
}

void ChildFrame::ActivateNextPane(bool previous) {
    const QList<QWidget*> views = Views();
    if (views.isEmpty()) return;
    const int i = views.indexOf(CurrentView());
    const int n = views.size();
    // Adding n−1 instead of subtracting 1 keeps the index non-negative. With n = 3 and i = 2, next
    // gives 0 and previous gives 1; a current view not in the list counts as index 0.
    QWidget* next = views[((i < 0 ? 0 : i) + (previous ? n - 1 : 1)) % n];
    current_ = next;
    next->setFocus(Qt::OtherFocusReason);
    emit ViewActivated(next);
}

bool ChildFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (auto* view = qobject_cast<QWidget*>(watched);
            view && view->property("orvantaPane").toBool()) {
            current_ = view;
            emit ViewActivated(view);
        }
    }
    // The event goes on unchanged whether or not it was a view's focus.
    return QMdiSubWindow::eventFilter(watched, event);
}

void ChildFrame::closeEvent(QCloseEvent* event) {
    if (closeGuard && !closeGuard(this)) {
        // A refused close keeps the frame, so WA_DeleteOnClose does not delete it.
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

#include "moc_ChildFrame.cpp"
