#pragma once

#include <QDialog>

class CLinkLabel;

// About Orvanta: the icon, the title, the version, and a link to the home
// page (the setting "About/HomePage"). A double click on the background
// shows the start-up picture until the next key or mouse press.
class CAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit CAboutBox(QWidget* parent = nullptr);

    static QString HomePage();
    CLinkLabel* Link() const { return link_; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CLinkLabel* link_;
};
