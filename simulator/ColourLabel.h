#pragma once

#include <QLabel>

// The captions above the panels: magenta text on the menu colour, drawn
// opaque.
class ColourLabel : public QLabel {
    Q_OBJECT
public:
    explicit ColourLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, QColor(198, 0, 128));
        p.setColor(QPalette::Window, p.color(QPalette::Button));
        setPalette(p);
        setAutoFillBackground(true);
    }
};
