#pragma once

#include "shell/CommandTarget.h"

#include <Qsci/qsciscintilla.h>

class CMy8085Doc;

// A plain text view of a document: the shared text with the edit commands,
// without colouring or build commands.
class PlainSourceView : public QsciScintilla, public CommandTarget {
    Q_OBJECT
public:
    PlainSourceView(CMy8085Doc* doc, QWidget* parent);

    CMy8085Doc* GetDocument() const { return doc_; }

    bool HandleCommand(int id) override;
    std::optional<bool> IsCommandEnabled(int id) override;

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void ReportCaret();

    CMy8085Doc* doc_;
};
