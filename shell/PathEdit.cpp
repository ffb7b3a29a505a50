/*
 * Paints a line edit that shows its path cut in the middle when the field has no focus and the
 * path is too wide. paintEvent asks ShownText for the string to draw. ShownText elides against the
 * width that TextRect takes from the style's contents rectangle. When nothing is cut, the stock
 * QLineEdit painting runs unchanged.
 */
#include "shell/PathEdit.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

PathEdit::PathEdit(QWidget* parent) : QLineEdit(parent) {
    // The tooltip is reset on every textChanged, which setText also emits, so the whole path stays
    // readable while the field shows it shortened.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { setToolTip(text); });
}

QRect PathEdit::TextRect() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QMargins margins = textMargins();
    // The line edit keeps two pixels either side of its text.
    return style()
        ->subElementRect(QStyle::SE_LineEditContents, &option, this)
        .marginsRemoved(margins)
        .adjusted(2, 0, -2, 0);
}

QString PathEdit::ShownText() const {
    const QString full = text();
    // A focused field or any non-Normal echo mode gets the full text, so editing and hidden input
    // are never elided.
    if (hasFocus() || echoMode() != Normal) return full;
    return fontMetrics().elidedText(full, Qt::ElideMiddle, TextRect().width());
}

void PathEdit::paintEvent(QPaintEvent* event) {
    const QString shown = ShownText();
    // When the text fits, the base class paints, and that keeps its caret, selection and
    // placeholder handling.
    if (shown == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    // Only the frame comes from the style here; the elided text is drawn by hand inside TextRect,
    // which has no caret or selection.
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(palette().color(group, QPalette::Text));
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

#include "moc_PathEdit.cpp"
