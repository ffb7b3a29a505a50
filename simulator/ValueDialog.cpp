/*
 * Builds a small modal form of prompt, value field, meaning line and Done and Cancel buttons, and
 * uses it to ask for one number in a range. Every edit of the field and every SetRange call
 * refreshes the meaning line through ShowMeaning, so the user sees how the text will be read
 * before pressing Done. Ask runs the dialog again after each refused answer until a number in
 * range is accepted or the dialog is cancelled.
 */
#include "simulator/ValueDialog.h"

#include "core/ParseNumber.h"
#include "session/MessageService.h"
#include "simulator/NumberEntry.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ValueForm::ValueForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Orvanta"));
    prompt_ = new QLabel(QStringLiteral("Address"), this);
    prompt_->setWordWrap(true);
    // Room for two lines of prompt, so a prompt that wraps does not resize the dialog.
    prompt_->setMinimumHeight(2 * prompt_->fontMetrics().height());
    prompt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value_ = new QLineEdit(this);
    meaning_ = new QLabel(this);
    meaning_->setObjectName(QStringLiteral("meaning"));
    meaning_->setTextFormat(Qt::PlainText);
    // One line always, so the dialog does not jump as the text changes.
    meaning_->setMinimumHeight(meaning_->fontMetrics().height());
    connect(value_, &QLineEdit::textChanged, this, [this] { ShowMeaning(); });
    done_ = new QPushButton(QStringLiteral("&Done"), this);
    // Done is the default button, so Enter in the field accepts; Cancel never becomes the default,
    // even while it has the focus.
    done_->setDefault(true);
    done_->setAutoDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setAutoDefault(false);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(done_);
    buttons->addSpacing(20);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->addWidget(prompt_);
    layout->addWidget(value_);
    layout->addWidget(meaning_);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setMinimumWidth(260);
}

void ValueForm::SetRange(std::int32_t minimum, std::int32_t maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    // Shown again at once because the range decides whether the current text is reported as in
    // range.
    ShowMeaning();
}

void ValueForm::ShowMeaning() {
    meaning_->setText(DescribeEntryNumber(value_->text(), minimum_, maximum_));
}

void ValueForm::SetPromptText(const QString& text) {
    prompt_->setText(text);
}
QString ValueForm::PromptText() const {
    return prompt_->text();
}
void ValueForm::SetValueText(const QString& text) {
    value_->setText(text);
}
QString ValueForm::ValueText() const {
    return value_->text();
}

ValueDialog::ValueDialog(QWidget* owner) : ValueForm(owner) {
    SetPromptText(QStringLiteral("Data"));
}

bool ValueDialog::Ask(std::int32_t& v, std::int32_t minimum, std::int32_t maximum,
                      const QString& initial) {
    SetRange(minimum, maximum);
    SetValueText(initial);
    for (;;) {
        // Selected and focused before every exec, so after a refused answer the typed text is
        // still there but the next keystroke replaces it.
        ValueEdit()->selectAll();
        ValueEdit()->setFocus();
        // Cancel, Escape or closing the dialog return false with v unchanged.
        if (exec() != QDialog::Accepted) return false;
        std::int32_t number = 0;
        switch (CheckEntryNumber(ValueText(), minimum, maximum, number)) {
        case NumberCheck::Ok:
            // v is written only here, with a number CheckEntryNumber accepted.
            v = number;
            return true;
        case NumberCheck::NotANumber:
            Messages::Show(this, QMessageBox::NoIcon, QStringLiteral("Error"),
                           QStringLiteral("Invalid Number "));
            break;
        case NumberCheck::OutOfRange:
            Messages::Show(this, QMessageBox::NoIcon, QStringLiteral("Error"),
                           QString::fromStdString(RangeMessage(minimum, maximum)));
            break;
        }
    }
}
