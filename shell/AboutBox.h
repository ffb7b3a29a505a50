#pragma once

#include <QDialog>

class LinkLabel;

// About Orvanta: the icon, the title, the version, and a link to the home
// page (the setting "About/HomePage"; without it, the installed help page). A double click on the
// background shows the start-up picture until the next key or mouse press.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

    static QString HomePage();
    LinkLabel* Link() const { return link_; }

protected:
    void changeEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ColourLink();

    LinkLabel* link_;
};
