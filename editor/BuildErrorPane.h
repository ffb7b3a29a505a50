#pragma once

#include <QPointer>
#include <QTreeWidget>

#include <functional>

class SourceDocument;

// The last Build's error of a document, under its editor panes: file, line,
// column and message, kept until the next Build (a message box goes with the
// first key), and below it the hints of the last run in the simulator window.
// Hidden while there is neither. A double click (or Enter) puts the caret of
// the frame's current view on the row's line.
class BuildErrorPane : public QTreeWidget {
    Q_OBJECT
public:
    // currentView gives the editor view to move; it may give nullptr.
    BuildErrorPane(SourceDocument& doc, std::function<QWidget*()> currentView,
                   QWidget* parent = nullptr);

    // Moves the current view's caret to the current row's line.
    void JumpToError();

private:
    void Update();

    QPointer<SourceDocument> doc_;
    std::function<QWidget*()> currentView_;
};
