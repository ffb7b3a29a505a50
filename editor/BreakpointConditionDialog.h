#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Asks for a breakpoint's condition and hit count. OK checks the condition
// first: a text that is no expression keeps the dialog open, says why and
// puts the cursor at the column named.
class BreakpointConditionDialog : public QDialog {
    Q_OBJECT
public:
    // The column (1-based) and message of a text that is no condition.
    using Check = std::function<std::optional<std::pair<int, QString>>(const QString&)>;

    BreakpointConditionDialog(const QString& condition, unsigned hitTarget, Check check,
                              QWidget* owner = nullptr);

    QString Condition() const;
    unsigned HitTarget() const;

    QLineEdit* ConditionEdit() const { return condition_; }
    QSpinBox* HitEdit() const { return hits_; }
    QLabel* Error() const { return error_; }
    QPushButton* OkButton() const { return ok_; }

    void accept() override;

private:
    Check check_;
    QLineEdit* condition_;
    QSpinBox* hits_;
    QLabel* error_;
    QPushButton* ok_;
};
