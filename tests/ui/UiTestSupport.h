/*
 * Stands in for the message service for as long as an instance lives: the constructor installs it
 * through Messages::SetService and the destructor removes it, so every box the code under test
 * raises is appended to shown instead of appearing. Show returns queued answers oldest first, then
 * falls back to the offered buttons.
 */
#pragma once

#include "session/MessageService.h"

#include <QString>
#include <vector>

// Records every message box instead of showing it and answers with a chosen
// button (the first of the offered buttons when no answer is queued).
class RecordingMessages final : public IMessageService {
public:
    struct Shown {
        QMessageBox::Icon icon;
        QString caption;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    RecordingMessages() { Messages::SetService(this); }
    ~RecordingMessages() override { Messages::SetService(nullptr); }

    void Answer(QMessageBox::StandardButton button) { answers_.push_back(button); }

    QMessageBox::StandardButton Show(QWidget*, QMessageBox::Icon icon, const QString& caption,
                                     const QString& text, QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton) override {
        shown.push_back({icon, caption, text, buttons});
        if (!answers_.empty()) {
            auto b = answers_.front();
            answers_.erase(answers_.begin());
            return b;
        }
        // Scans the flags from the lowest bit up. For Ok|Cancel, Ok's bit is the lower one, so Ok
        // is returned; an empty set gives NoButton.
        for (int bit = 0; bit < 32; ++bit) {
            const auto b = static_cast<QMessageBox::StandardButton>(1u << bit);
            if (buttons.testFlag(b)) return b;
        }
        return QMessageBox::NoButton;
    }

    std::vector<Shown> shown;

private:
    std::vector<QMessageBox::StandardButton> answers_;
};
