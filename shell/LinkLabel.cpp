/*
 * Implements the link label: the setters store their flags and return the label, bold and
 * underline rebuild the font through ApplyFont, and the colour goes into the palette's WindowText
 * role. A left press on a label whose link flag is set emits Clicked with the target, then opens
 * it with ShellOpen and shows an error box when that fails; other presses go on to QLabel.
 */
#include "shell/LinkLabel.h"

#include "session/MessageService.h"
#include "shell/ShellOpen.h"

#include <QMouseEvent>
#include <QUrl>

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Plain text, so a caption such as "a<b>" is shown as typed and not read as rich text.
    setTextFormat(Qt::PlainText);
    // Applies the default flags (normal weight, no underline) to the font the label starts with.
    ApplyFont();
}

LinkLabel& LinkLabel::SetLink(bool link) {
    link_ = link;
    return *this;
}

LinkLabel& LinkLabel::SetTextColor(const QColor& colour) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colour);
    setPalette(pal);
    update();
    return *this;
}

LinkLabel& LinkLabel::SetLinkCursor(const QCursor& cursor) {
    setCursor(cursor);
    return *this;
}

LinkLabel& LinkLabel::SetUnderline(bool underline) {
    underline_ = underline;
    ApplyFont();
    return *this;
}

LinkLabel& LinkLabel::SetBold(bool bold) {
    bold_ = bold;
    ApplyFont();
    return *this;
}

LinkLabel& LinkLabel::SetAddress(const QString& address) {
    address_ = address;
    return *this;
}

void LinkLabel::ApplyFont() {
    QFont f = font();
    // Weight is set both ways, so turning bold off returns the font to Normal.
    f.setWeight(bold_ ? QFont::Bold : QFont::Normal);
    f.setUnderline(underline_);
    setFont(f);
    update();
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    if (link_ && event->button() == Qt::LeftButton) {
        // Clicked is emitted before the open is tried, so listeners hear of every click even when
        // the open fails.
        emit Clicked(Target());
        if (!ShellOpen(Target())) {
            const QUrl url(Target());
            ErrorBox(QStringLiteral("Could not open <%1>")
                         .arg(url.isLocalFile() ? url.toLocalFile() : Target()));
        }
        // The press is consumed here and not passed on to QLabel or the parent.
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

#include "moc_LinkLabel.cpp"
