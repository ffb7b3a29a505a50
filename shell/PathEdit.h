#pragma once

#include <QLineEdit>

// A line edit for a file or device path: while it does not have the focus
// and the path is wider than the field, it shows the path cut in the middle
// ("/home/.../lpt1.txt") so both its start and its file name stay in view;
// the tooltip always holds the whole path. Editing shows the whole text.
class PathEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PathEdit(QWidget* parent = nullptr);

    // What the field shows now: the text, or the text cut in the middle.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextRect() const;
};
