#pragma once

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;

// "Edit Preferences": the two editor switches. OK stores them, Cancel
// changes nothing.
class PreferencesDialog final : public QDialog {
    Q_OBJECT
public:
    explicit PreferencesDialog(QWidget* parent);

    QCheckBox* SyntaxHighlightingBox() const { return syntax_; }
    QCheckBox* MiniHelpBox() const { return miniHelp_; }
    QDialogButtonBox* Buttons() const { return buttons_; }

    void accept() override;

private:
    QCheckBox* syntax_;
    QCheckBox* miniHelp_;
    QDialogButtonBox* buttons_;
};
