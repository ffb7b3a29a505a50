/*
 * Checks that message boxes go through the Messages service, which RecordingMessages captures.
 * ErrorBox must give a warning captioned "Orvanta" with an Ok button. Answers queued with Answer
 * are returned in order.
 */
#include "UiTestSupport.h"

#include <gtest/gtest.h>

TEST(MessageService, ErrorBoxGoesThroughTheService) {
    RecordingMessages messages;
    ErrorBox(QStringLiteral("Could not open <x>"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Orvanta"));
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Could not open <x>"));
    EXPECT_EQ(messages.shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(messages.shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(MessageService, TestChoosesTheAnswer) {
    RecordingMessages messages;
    messages.Answer(QMessageBox::Cancel);
    EXPECT_EQ(Messages::Show(nullptr, QMessageBox::Question, "8085 ZOZ", "x",
                             QMessageBox::Ok | QMessageBox::Cancel),
              QMessageBox::Cancel);
    // The queued Cancel was used by the first call. With nothing queued, this call is expected to
    // get Ok.
    EXPECT_EQ(Messages::Show(nullptr, QMessageBox::Question, "8085 ZOZ", "x",
                             QMessageBox::Ok | QMessageBox::Cancel),
              QMessageBox::Ok);
}
