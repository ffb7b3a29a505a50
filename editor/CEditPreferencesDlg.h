#pragma once

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;

// "Edit Preferences": the two editor switches. OK stores them, Cancel
// changes nothing.
class CEditPreferencesDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CEditPreferencesDlg(QWidget* parent);

    QCheckBox* SyntaxHighlightingBox() const { return syntax_; }
    QCheckBox* MiniHelpBox() const { return miniHelp_; }
    QDialogButtonBox* Buttons() const { return buttons_; }

    void accept() override;

private:
    QCheckBox* syntax_;
    QCheckBox* miniHelp_;
    QDialogButtonBox* buttons_;
};
