#pragma once

#include <QColor>
#include <QCursor>
#include <QLabel>
#include <optional>

// A static text that can act as a link: a left click opens its address (or
// its caption when the address is empty) with ShellOpen, and says so when
// that fails. The setters return
// the label so that calls can be chained.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text = QString(), QWidget* parent = nullptr);

    LinkLabel& SetLink(bool link);
    LinkLabel& SetTextColor(const QColor& colour);
    LinkLabel& SetLinkCursor(const QCursor& cursor);
    LinkLabel& SetUnderline(bool underline);
    LinkLabel& SetBold(bool bold);
    LinkLabel& SetAddress(const QString& address);

    bool IsLink() const { return link_; }
    QString Address() const { return address_; }
    // What a click opens.
    QString Target() const { return address_.isEmpty() ? text() : address_; }

signals:
    void Clicked(const QString& target);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ApplyFont();

    bool link_ = true;
    bool bold_ = false;
    bool underline_ = false;
    QString address_;
};
