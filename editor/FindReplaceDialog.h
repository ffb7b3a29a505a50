#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ScintillaEditor;

// The search options shared by Find, Replace and F3 / Shift+F3. The last
// ones used are kept in the settings store.
struct SearchOptions {
    QString findText;
    QString replaceText;
    bool wholeWord = false;
    bool matchCase = false;
    bool forward = true;

    static SearchOptions Load();
    void Save() const;
};

// Find (replace off) or Replace (replace on) dialog, modeless, working on
// one editor view.
class FindReplaceDialog final : public QDialog {
    Q_OBJECT
public:
    FindReplaceDialog(ScintillaEditor* view, bool replace);

    QLineEdit* FindEdit() const { return findEdit_; }
    QLineEdit* ReplaceEdit() const { return replaceEdit_; }
    QCheckBox* WholeWordBox() const { return wholeWord_; }
    QCheckBox* MatchCaseBox() const { return matchCase_; }
    QPushButton* FindNextButton() const { return findNext_; }
    QPushButton* ReplaceButton() const { return replaceOne_; }
    QPushButton* ReplaceAllButton() const { return replaceAll_; }

    SearchOptions Options() const;

protected:
    // The dialog opens again where it was last (kept in the settings).
    void hideEvent(QHideEvent* event) override;

private:
    void OnFindNext();
    void OnReplace();
    void OnReplaceAll();
    void UpdateButtons();

    ScintillaEditor* view_;
    bool replace_;
    QLineEdit* findEdit_ = nullptr;
    QLineEdit* replaceEdit_ = nullptr;
    QCheckBox* wholeWord_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QRadioButton* up_ = nullptr;
    QRadioButton* down_ = nullptr;
    QPushButton* findNext_ = nullptr;
    QPushButton* replaceOne_ = nullptr;
    QPushButton* replaceAll_ = nullptr;
};
