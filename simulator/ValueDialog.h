#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

// The form shared by the value question and the keypad prompt: a two-line
// prompt, the value edit, "&Done" (default) and "Cancel". Caption "Orvanta".
class ValueForm : public QDialog {
    Q_OBJECT
public:
    explicit ValueForm(QWidget* parent = nullptr);

    void SetPromptText(const QString& text);
    QString PromptText() const;
    void SetValueText(const QString& text);
    QString ValueText() const;
    QLineEdit* ValueEdit() const { return value_; }
    // The range the answer must lie in; the line under the text field says
    // what the typed text means ("= 0802h = 2050") and whether it is in range.
    void SetRange(std::int32_t minimum, std::int32_t maximum);
    QLabel* MeaningLabel() const { return meaning_; }
    QPushButton* DoneButton() const { return done_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    void ShowMeaning();

    QLabel* prompt_;
    QLineEdit* value_;
    QLabel* meaning_;
    std::int32_t minimum_ = 0;
    std::int32_t maximum_ = 0x7FFFFFFF;
    QPushButton* done_;
    QPushButton* cancel_;
};

// Asks for one number within a range (Go to address, memory bytes,
// registers). Malformed and out-of-range answers are refused with a message
// box "Error" and the dialog comes back holding what was typed.
class ValueDialog : public ValueForm {
    Q_OBJECT
public:
    explicit ValueDialog(QWidget* owner = nullptr);

    void SetPrompt(const QString& text) { SetPromptText(text); }
    // True with v set when a valid number was entered; false on Cancel.
    bool Ask(std::int32_t& v, std::int32_t minimum, std::int32_t maximum, const QString& initial);
};
