#include "editor/PreferencesDialog.h"

#include "editor/EditorPreferences.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

PreferencesDialog::PreferencesDialog(QWidget* parent)
    : QDialog(parent),
      syntax_(new QCheckBox(QStringLiteral("&Syntax Highlighting"), this)),
      miniHelp_(new QCheckBox(QStringLiteral("S&how mini help in status bar"), this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("Edit Preferences"));
    syntax_->setObjectName(QStringLiteral("syntaxHighlighting"));
    miniHelp_->setObjectName(QStringLiteral("miniHelp"));
    syntax_->setChecked(EditorPreferences::SyntaxHighlighting());
    miniHelp_->setChecked(EditorPreferences::MiniHelp());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(syntax_);
    layout->addWidget(miniHelp_);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void PreferencesDialog::accept() {
    EditorPreferences::Set(syntax_->isChecked(), miniHelp_->isChecked());
    QDialog::accept();
}
