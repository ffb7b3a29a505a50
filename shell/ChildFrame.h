#pragma once

#include <QList>
#include <QMdiSubWindow>
#include <QPointer>
#include <functional>

class SourceDocument;
class QSplitter;

// A document window: a splitter of up to 2 x 2 panes, every pane a view of
// the same document. Dragging a splitter bar in from the window's edge opens
// a second row or column of panes; dragging it back below 30 pixels closes
// it again.
class ChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    static constexpr int MinPaneSize = 30;

    explicit ChildFrame(SourceDocument* doc, QWidget* parent = nullptr);
    ~ChildFrame() override;

    SourceDocument* GetDocument() const { return doc_; }
    // The pane that had the keyboard focus last (the first pane at first).
    QWidget* CurrentView() const;
    // Every pane, row by row.
    QList<QWidget*> Views() const;
    int RowCount() const { return rows_; }
    int ColumnCount() const { return columns_; }
    // Shows rows x columns panes (1 or 2 each), making or deleting views.
    void SetSplit(int rows, int columns);
    // Focus to the next (or previous) pane.
    void ActivateNextPane(bool previous);

    // Asked before the frame closes; false keeps it open. Set by the main
    // frame (the document's save question and its simulator rule).
    std::function<bool(ChildFrame*)> closeGuard;

signals:
    // A pane got the keyboard focus.
    void ViewActivated(QWidget* view);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* MakeCell(bool view);
    void SplitterMoved(QSplitter* splitter);

    SourceDocument* doc_;
    QSplitter* outer_;
    QSplitter* rowSplitters_[2];
    int rows_ = 1;
    int columns_ = 1;
    QPointer<QWidget> current_;
    bool syncing_ = false;
};
