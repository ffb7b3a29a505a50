/*
 * Builds a modal dialog with two line edits, one for an instruction text and one for the location
 * to put it at, and gives plain setters and getters over their texts. The caller fills both edits,
 * runs exec and reads both texts back once the dialog is accepted.
 */
#include "simulator/EnterInstructionDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

EnterInstructionDialog::EnterInstructionDialog(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Orvanta"));
    instruction_ = new QLineEdit(this);
    location_ = new QLineEdit(this);
    accept_ = new QPushButton(QStringLiteral("&Accept"), this);
    // Accept is the default button, so Return in either edit accepts; Cancel is kept from turning
    // into the default button when it takes focus.
    accept_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Each caption sits in column 0 with its edit in column 1; the stretches on both sides keep
    // the two buttons centred.
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Enter Instruction"), this), 0, 0);
    grid->addWidget(instruction_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("At Location"), this), 1, 0);
    grid->addWidget(location_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(accept_);
    buttons->addSpacing(24);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 14);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(370);
}

void EnterInstructionDialog::SetInstruction(const QString& text) {
    instruction_->setText(text);
}
QString EnterInstructionDialog::Instruction() const {
    return instruction_->text();
}
void EnterInstructionDialog::SetLocation(const QString& text) {
    location_->setText(text);
}
QString EnterInstructionDialog::Location() const {
    return location_->text();
}
