/*
 * Builds and runs the breakpoint condition dialog: a line edit for the condition text, a spin box
 * for the hit count and a hidden error label. The caller's check function runs on OK; a failure
 * shows its column and message and keeps the dialog open. Otherwise Condition and HitTarget give
 * the trimmed text and the count.
 */
#include "editor/BreakpointConditionDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

BreakpointConditionDialog::BreakpointConditionDialog(const QString& condition, unsigned hitTarget,
                                                     Check check, QWidget* owner)
    : QDialog(owner), check_(std::move(check)) {
    setWindowTitle(QStringLiteral("Breakpoint Condition"));
    condition_ = new QLineEdit(condition, this);
    condition_->setObjectName(QStringLiteral("condition"));
    condition_->setPlaceholderText(QStringLiteral("always, or e.g. A == 5, [2050h] > 3, CY"));
    hits_ = new QSpinBox(this);
    hits_->setObjectName(QStringLiteral("hitCount"));
    hits_->setRange(0, 1000000000);
    // 0 stops at every hit where the condition holds.
    hits_->setSpecialValueText(QStringLiteral("every time"));
    // The spin box holds an int and tops out at 10^9, so a larger hit target is clamped:
    // 4000000000 shows as 1000000000.
    hits_->setValue(static_cast<int>(std::min<unsigned>(hitTarget, 1000000000)));
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("conditionError"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("color: #c00000"));
    error_->hide();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Stop only &when:"), condition_);
    form->addRow(QStringLiteral("Stop on the &hit number:"), hits_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &BreakpointConditionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &BreakpointConditionDialog::reject);
    auto* note = new QLabel(QStringLiteral("An expression in the assembler's syntax over "
                                           "registers, flags, memory ([HL], M) and labels. The "
                                           "hits are counted where the condition holds."),
                            this);
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(error_);
    layout->addWidget(buttons);
    resize(420, sizeHint().height());
}

QString BreakpointConditionDialog::Condition() const {
    return condition_->text().trimmed();
}

unsigned BreakpointConditionDialog::HitTarget() const {
    return static_cast<unsigned>(hits_->value());
}

void BreakpointConditionDialog::accept() {
    // An empty or blank condition means always, so it passes unchecked; with no check function
    // every text passes.
    if (check_ && !Condition().isEmpty()) {
        // The untrimmed text is checked so that the column it names matches the text as the edit
        // shows it.
        if (const auto failure = check_(condition_->text())) {
            error_->setText(
                QStringLiteral("Column %1: %2").arg(failure->first).arg(failure->second));
            error_->show();
            condition_->setFocus();
            // Columns are 1-based while cursor positions start at 0: column 4 puts the cursor
            // before the fourth character.
            condition_->setCursorPosition(failure->first - 1);
            return;
        }
    }
    QDialog::accept();
}
