/*
 * Routes every message box through one replaceable service pointer. Messages::Show forwards to the
 * current IMessageService, which starts as a local QtMessageService that runs a modal QMessageBox.
 * SetService swaps the pointer and falls back to the built-in service on nullptr. ErrorBox is a
 * fixed warning with OK, built on Show.
 */
#include "session/MessageService.h"

namespace {
class QtMessageService final : public IMessageService {
public:
    QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon,
                                     const QString& caption, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) override {
        QMessageBox box(icon, caption, text, buttons, parent);
        // NoButton leaves QMessageBox's own choice of default button in place.
        if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }
};

QtMessageService realService;
// Starts on the real service, so Show works before anything is installed.
IMessageService* current = &realService;
} // namespace

namespace Messages {
IMessageService& Service() {
    return *current;
}

void SetService(IMessageService* service) {
    current = service ? service : &realService;
}

QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                 const QString& text, QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton) {
    return current->Show(parent, icon, caption, text, buttons, defaultButton);
}
} // namespace Messages

void ErrorBox(const QString& text) {
    Messages::Show(nullptr, QMessageBox::Warning, QStringLiteral("Orvanta"), text, QMessageBox::Ok);
}
