#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <vector>

class SourceDocument;
class SourceEditor;
class QLabel;
class QListWidget;
class QPushButton;

// The Breakpoints dialog: every breakpoint of the document with a check box
// for its enabled state. Removals and check changes take effect on OK only,
// through the view, so that the list and the editor's marks stay together;
// an open simulator window then refreshes through the view's debug channel.
class BreakpointsDialog : public QDialog {
    Q_OBJECT
public:
    enum ControlId { IDC_BREAKPOINT_LIST = 1038, IDC_REMOVE = 1039, IDC_REMOVE_ALL = 1040 };

    // A breakpoint's condition as the list shows it.
    struct Condition {
        QString text;
        unsigned hitTarget = 0;
    };

    BreakpointsDialog(SourceDocument& doc, SourceEditor& view, QWidget* owner = nullptr);

    QListWidget* List() const { return list_; }
    QPushButton* RemoveButton() const { return remove_; }
    QPushButton* RemoveAllButton() const { return removeAll_; }
    QPushButton* ConditionButton() const { return condition_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    // Says, before the document's first Build, how many lines are marked.
    QLabel* Note() const { return note_; }

    void Remove();
    void RemoveAll();
    // The condition dialog for the selected entry; the change applies on OK.
    void EditCondition();
    void accept() override;

private:
    void UpdateButtons();
    QString ItemText(int row) const;

    QPointer<SourceDocument> doc_;
    QPointer<SourceEditor> view_;
    QListWidget* list_;
    QLabel* note_;
    QPushButton* remove_;
    QPushButton* removeAll_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* condition_;
    std::vector<std::uint16_t> shown_;   // parallel to the list's items
    std::vector<int> lines_;             // parallel: the entries' lines
    std::vector<QString> texts_;         // parallel: without the condition
    std::vector<Condition> conditions_;  // parallel
    std::vector<bool> conditionEdited_;  // parallel
    std::vector<std::uint16_t> removed_; // in removal order
};
