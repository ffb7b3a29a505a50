/*
 * A QLabel showing plain text that can act as a link. The setters return the label, so calls
 * chain. Font weight and underline follow the bold_ and underline_ flags through ApplyFont. A left
 * press on a label set as a link emits Clicked with Target() and passes the same target to
 * ShellOpen.
 */
#include "shell/CLinkLabel.h"

#include "shell/ShellOpen.h"

#include <QMouseEvent>

CLinkLabel::CLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Text containing markup is shown literally, not interpreted as rich text.
    setTextFormat(Qt::PlainText);
    // Applied here so the starting bold_ and underline_ values show before any setter runs.
    ApplyFont();
}

CLinkLabel& CLinkLabel::SetLink(bool link) {
    link_ = link;
    return *this;
}

CLinkLabel& CLinkLabel::SetTextColor(const QColor& colour) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    setPalette(pal);
    update();
    return *this;
}

CLinkLabel& CLinkLabel::SetLinkCursor(const QCursor& cursor) {
    setCursor(cursor);
    return *this;
}

CLinkLabel& CLinkLabel::SetUnderline(bool underline) {
    underline_ = underline;
    ApplyFont();
    return *this;
}

CLinkLabel& CLinkLabel::SetBold(bool bold) {
    bold_ = bold;
    ApplyFont();
    return *this;
}

CLinkLabel& CLinkLabel::SetAddress(const QString& address) {
    address_ = address;
    return *this;
}

void CLinkLabel::ApplyFont() {
    QFont f = font();
    f.setWeight(bold_ ? QFont::Bold : QFont::Normal);
    f.setUnderline(underline_);
    setFont(f);
    update();
}

void CLinkLabel::mousePressEvent(QMouseEvent* event) {
    if (link_ && event->button() == Qt::LeftButton) {
        emit Clicked(Target());
        ShellOpen(Target());
        event->accept();
        return;
    }
    // Other buttons, or a label not set as a link, get QLabel's default handling.
    QLabel::mousePressEvent(event);
}

#include "moc_CLinkLabel.cpp"
