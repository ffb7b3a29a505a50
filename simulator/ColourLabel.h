#pragma once

#include "session/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

// The captions above the panels: magenta text on the menu colour, drawn
// opaque; a lighter magenta when the theme is dark.
class ColourLabel : public QLabel {
    Q_OBJECT
public:
    explicit ColourLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {
        ApplyColours();
        setAutoFillBackground(true);
    }

protected:
    bool event(QEvent* e) override {
        const bool handled = QLabel::event(e);
        if (e->type() == QEvent::ApplicationPaletteChange) ApplyColours();
        return handled;
    }

private:
    void ApplyColours() {
        QPalette p = QApplication::palette(this);
        p.setColor(QPalette::Window, p.color(QPalette::Button));
        p.setColor(QPalette::WindowText, Theme::CaptionText(p.color(QPalette::Button)));
        setPalette(p);
    }
};
