#pragma once

#include <QDialog>
#include <QFont>

class QCheckBox;
class QDialogButtonBox;
class QFontComboBox;
class QSpinBox;

// "Edit Preferences": the two editor switches, the editor font and where a
// program without ORG is loaded. OK stores them (every open editor follows),
// Cancel changes nothing.
class PreferencesDialog final : public QDialog {
    Q_OBJECT
public:
    // font: the editor font now shown.
    PreferencesDialog(QWidget* parent, const QFont& font = QFont());

    QCheckBox* SyntaxHighlightingBox() const { return syntax_; }
    QCheckBox* MiniHelpBox() const { return miniHelp_; }
    QFontComboBox* FontBox() const { return family_; }
    QSpinBox* SizeBox() const { return size_; }
    // "Load programs without ORG at", in hex.
    QSpinBox* OriginBox() const { return origin_; }
    QDialogButtonBox* Buttons() const { return buttons_; }

    void accept() override;

private:
    QCheckBox* syntax_;
    QCheckBox* miniHelp_;
    QFontComboBox* family_;
    QSpinBox* size_;
    QSpinBox* origin_;
    QDialogButtonBox* buttons_;
    QFont initial_;
};
