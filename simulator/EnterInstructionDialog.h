#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// Asks for an instruction text and the address to put it at. The caller sets
// both texts, shows the dialog modally and reads them back after "&Accept".
class EnterInstructionDialog : public QDialog {
    Q_OBJECT
public:
    explicit EnterInstructionDialog(QWidget* owner = nullptr);

    void SetInstruction(const QString& text);
    QString Instruction() const;
    void SetLocation(const QString& text);
    QString Location() const;

    QLineEdit* InstructionEdit() const { return instruction_; }
    QLineEdit* LocationEdit() const { return location_; }
    QPushButton* AcceptButton() const { return accept_; }

private:
    QLineEdit* instruction_;
    QLineEdit* location_;
    QPushButton* accept_;
};
