#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// Every message box of the program goes through here, so that tests can
// record what would be shown and choose the answer.
class IMessageService {
public:
    virtual ~IMessageService() = default;
    virtual QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon,
                                             const QString& caption, const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) = 0;
};

namespace Messages {
// The service in use; a modal QMessageBox unless a test installed another.
IMessageService& Service();
// Installs a replacement (nullptr restores the real one). Not owned.
void SetService(IMessageService* service);

QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                 const QString& text,
                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
} // namespace Messages

// The standard error box: no owner, caption "Orvanta", exclamation icon, OK.
void ErrorBox(const QString& text);
