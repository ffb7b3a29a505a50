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
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QTreeWidget::itemActivated, this, [this] { JumpToError(); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { JumpToError(); });
    connect(&doc, &SourceDocument::BuildErrorChanged, this, &BuildErrorPane::Update);
    Update();
}

void BuildErrorPane::Update() {
    clear();
    const auto& error = doc_ ? doc_->LastBuildError() : std::nullopt;
    if (!error) {
        hide();
        return;
    }
    auto number = [](int n) { return n >= 1 ? QString::number(n) : QString(); };
    auto* item = new QTreeWidgetItem(this, {QFileInfo(error->file).fileName(), number(error->line),
                                            number(error->column), error->message.simplified()});
    item->setToolTip(0, error->file);
    item->setToolTip(3, error->message);
    setCurrentItem(item, 0, QItemSelectionModel::NoUpdate); // Enter jumps; no highlight
    // One row: the header, the row and a scroll bar's room.
    const int row = std::max(sizeHintForRow(0), fontMetrics().height() + 4);
    setFixedHeight(header()->sizeHint().height() + row + 2 * frameWidth() +
                   horizontalScrollBar()->sizeHint().height());
    show();
}

void BuildErrorPane::JumpToError() {
    if (!doc_ || !doc_->LastBuildError()) return;
    const auto& error = *doc_->LastBuildError();
    auto* view = qobject_cast<SourceEditor*>(currentView_ ? currentView_() : nullptr);
    if (!view || error.line < 1) return;
    view->MoveCaret(std::max(error.column, 1) - 1, error.line - 1);
    view->setFocus();
}
