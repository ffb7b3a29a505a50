/*
 * Edits the editor preferences: the constructor fills each control from EditorPreferences and from
 * the font passed in, and accept writes them all back before closing. The opening font is kept in
 * initial_ so that accept can tell which font settings the user actually changed.
 */
#include "editor/PreferencesDialog.h"

#include "editor/EditorPreferences.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

PreferencesDialog::PreferencesDialog(QWidget* parent, const QFont& font)
    : QDialog(parent), syntax_(new QCheckBox(QStringLiteral("&Syntax Highlighting"), this)),
      miniHelp_(new QCheckBox(QStringLiteral("S&how mini help in status bar"), this)),
      family_(new QFontComboBox(this)), size_(new QSpinBox(this)), origin_(new QSpinBox(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)),
      initial_(font) {
    setWindowTitle(QStringLiteral("Edit Preferences"));
    // Object names make the controls findable by name.
    syntax_->setObjectName(QStringLiteral("syntaxHighlighting"));
    miniHelp_->setObjectName(QStringLiteral("miniHelp"));
    family_->setObjectName(QStringLiteral("fontFamily"));
    size_->setObjectName(QStringLiteral("fontSize"));
    syntax_->setChecked(EditorPreferences::SyntaxHighlighting());
    miniHelp_->setChecked(EditorPreferences::MiniHelp());
    // Source is laid out in columns: fixed-pitch faces only.
    family_->setFontFilters(QFontComboBox::MonospacedFonts);
    family_->setCurrentFont(font);
    size_->setRange(6, 72);
    size_->setSuffix(QStringLiteral(" pt"));
    // A font sized in pixels reports a point size of 0 or less; the box then shows 10 pt.
    size_->setValue(font.pointSize() > 0 ? font.pointSize() : 10);
    // 0000h as the kit loads; 4200h where other simulators put such programs.
    origin_->setObjectName(QStringLiteral("programOrigin"));
    // Any 16-bit address, shown and typed in hexadecimal with an h suffix, e.g. 4200h.
    origin_->setRange(0, 0xFFFF);
    origin_->setDisplayIntegerBase(16);
    origin_->setSuffix(QStringLiteral("h"));
    origin_->setValue(EditorPreferences::ProgramOrigin());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(syntax_);
    layout->addWidget(miniHelp_);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Font:"), family_);
    form->addRow(QStringLiteral("Si&ze:"), size_);
    form->addRow(QStringLiteral("Load programs without &ORG at:"), origin_);
    layout->addLayout(form);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void PreferencesDialog::accept() {
    EditorPreferences::Set(syntax_->isChecked(), miniHelp_->isChecked());
    // Only what the user changed is stored, so the default face list stays
    // in force until a face is chosen.
    const QString family = family_->currentFont().family();
    // The combo may show the resolved face instead of the requested family, so only a face that
    // differs from both counts as a change; otherwise the stored family is written back unchanged.
    const bool familyChanged =
        family != QFontInfo(initial_).family() && family != initial_.family();
    const QString storedFamily = familyChanged ? family : EditorPreferences::FontFamily();
    const int size = size_->value();
    // Likewise, a size equal to the opening font's size keeps the stored size.
    const int storedSize = size != initial_.pointSize() ? size : EditorPreferences::FontSize();
    EditorPreferences::SetFont(storedFamily, storedSize);
    EditorPreferences::SetProgramOrigin(origin_->value());
    // The base accept closes the dialog as Accepted only after everything is stored.
    QDialog::accept();
}
