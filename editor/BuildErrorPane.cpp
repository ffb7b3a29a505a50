/*
 * Lists the document's last build error followed by the hints of its last run, one row each in a
 * four-column tree, and hides itself when there are none. Update rebuilds every row from the
 * document whenever either list changes. Each row keeps its raw line and column as item data, so
 * JumpToError reads them from the current item alone. JumpToError asks the currentView callback
 * for its target only at jump time, so the caret moves in whichever view is current then. The
 * pane's height is fixed to fit the header and at most three rows.
 */
#include "editor/BuildErrorPane.h"

#include "editor/SourceEditor.h"
#include "session/SourceDocument.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

BuildErrorPane::BuildErrorPane(SourceDocument& doc, std::function<QWidget*()> currentView,
                               QWidget* parent)
    : QTreeWidget(parent), doc_(&doc), currentView_(std::move(currentView)) {
    setObjectName(QStringLiteral("buildErrorPane"));
    setColumnCount(4);
    setHeaderLabels({QStringLiteral("File"), QStringLiteral("Line"), QStringLiteral("Column"),
                     QStringLiteral("Message")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Starts off so the empty pane has no scroll bar; Update sets the real policy from the row
    // count.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Activation and double click both end in JumpToError, which acts on the current item.
    connect(this, &QTreeWidget::itemActivated, this, [this] { JumpToError(); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { JumpToError(); });
    connect(&doc, &SourceDocument::BuildErrorChanged, this, &BuildErrorPane::Update);
    connect(&doc, &SourceDocument::RunHintsChanged, this, &BuildErrorPane::Update);
    // Run once here so a new pane shows the document's state at once, or hides if there is nothing
    // to show.
    Update();
}

void BuildErrorPane::Update() {
    clear();
    // doc_ is a QPointer: once the document is deleted it reads null, rows stays empty and the
    // pane hides.
    const auto& error = doc_ ? doc_->LastBuildError() : std::nullopt;
    QList<SourceDocument::BuildError> rows;
    // The build error, when there is one, is always the first row, ahead of the hints.
    if (error) rows.append(*error);
    if (doc_) rows.append(doc_->RunHints());
    if (rows.isEmpty()) {
        hide();
        return;
    }
    // Positions below 1 give an empty cell, e.g. the -1 line and column of a failure that has no
    // source position.
    auto number = [](int n) { return n >= 1 ? QString::number(n) : QString(); };
    for (const SourceDocument::BuildError& row : rows) {
        auto* item = new QTreeWidgetItem(this, {QFileInfo(row.file).fileName(), number(row.line),
                                                number(row.column), row.message.simplified()});
        item->setToolTip(0, row.file);
        item->setToolTip(3, row.message);
        // The raw numbers, -1 included, are kept so JumpToError can refuse rows without a line.
        item->setData(0, Qt::UserRole, row.line);
        item->setData(1, Qt::UserRole, row.column);
    }
    setCurrentItem(topLevelItem(0), 0, QItemSelectionModel::NoUpdate); // Enter jumps; no highlight
    // The header, the rows (three at most before it scrolls) and a scroll
    // bar's room.
    const int row = std::max(sizeHintForRow(0), fontMetrics().height() + 4);
    // Example: 5 rows with a row height of 18, a header of 22, a frame width of 1 and a scroll bar
    // of 16 give 22 + 3*18 + 2 + 16 = 94 pixels, and the vertical scroll bar appears.
    const int shown = std::min(static_cast<int>(rows.size()), 3);
    setVerticalScrollBarPolicy(rows.size() > 3 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFixedHeight(header()->sizeHint().height() + shown * row + 2 * frameWidth() +
                   horizontalScrollBar()->sizeHint().height());
    show();
}

void BuildErrorPane::JumpToError() {
    const QTreeWidgetItem* item = currentItem();
    if (!item) return;
    const int line = item->data(0, Qt::UserRole).toInt();
    const int column = item->data(1, Qt::UserRole).toInt();
    auto* view = qobject_cast<SourceEditor*>(currentView_ ? currentView_() : nullptr);
    // No usable view (null or not a SourceEditor) or a row without a line ends the jump silently.
    if (!view || line < 1) return;
    view->MoveCaret(std::max(column, 1) - 1, line - 1);
    view->setFocus();
}
