#include "SimTestSupport.h"
#include "UiTestSupport.h"

#include "simulator/ValueDialog.h"
#include "simulator/KeypadPrompt.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueDialog, RefusesOutOfRangeKeepingTheTextThenCancels) {
    RecordingMessages messages;
    DialogAnswerer answers({QStringLiteral("0x100"), std::nullopt});
    ValueDialog dlg;
    std::int32_t v = 99;
    EXPECT_FALSE(dlg.Ask(v, 0, 255, QStringLiteral("0x0010")));
    EXPECT_EQ(v, 99);
    EXPECT_EQ(answers.shownTexts, QStringList({"0x0010", "0x100"}));
    EXPECT_EQ(answers.prompts.value(0), "Data");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Error");
    EXPECT_EQ(messages.shown[0].text, "Number should be within 0 and 255");
}

TEST(ValueDialog, AcceptsSignedRangesAndAllRadixes) {
    RecordingMessages messages;
    DialogAnswerer answers({QStringLiteral("1Fh"), QStringLiteral("-3")});
    ValueDialog dlg;
    dlg.SetPrompt(QStringLiteral("Offset"));
    std::int32_t v = 0;
    EXPECT_TRUE(dlg.Ask(v, -5, 5, QStringLiteral("0")));
    EXPECT_EQ(v, -3);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Invalid Number ") << "with its trailing blank";
    EXPECT_EQ(answers.prompts.value(0), "Offset");
}

class KeypadPromptTest : public ::testing::Test {
protected:
    void TearDown() override { KeypadPrompt::Release(); }
    RecordingMessages messages;
};

TEST_F(KeypadPromptTest, ReopensWithTheInitialTextAfterARefusal) {
    DialogAnswerer answers({QStringLiteral("zz"), QStringLiteral("16"), QStringLiteral("0xA")});
    KeypadPrompt::SetPrompt(
        QStringLiteral("Read a key from keyboard and return the key code in reg 'A'"));
    std::int32_t v = -1;
    EXPECT_TRUE(KeypadPrompt::Ask(v, 0, 15, QStringLiteral("0x0005")));
    EXPECT_EQ(v, 10);
    EXPECT_EQ(answers.shownTexts, QStringList({"0x0005", "0x0005", "0x0005"}));
    EXPECT_EQ(answers.prompts.value(0),
              "Read a key from keyboard and return the key code in reg 'A'");
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, "Invalid Number") << "no trailing blank here";
    EXPECT_EQ(messages.shown[0].caption, "Orvanta");
    EXPECT_EQ(messages.shown[1].text, "Number should be within 0 and 15");
    EXPECT_EQ(KeypadPrompt::Nesting(), 0);
}

TEST_F(KeypadPromptTest, CloseBoxCountsAsCancel) {
    DialogAnswerer first({QStringLiteral("3")});
    std::int32_t v = -1;
    ASSERT_TRUE(KeypadPrompt::Ask(v, 0, 15, QStringLiteral("0x0000")));
    QTimer::singleShot(20, [] {
        if (ValueForm* form = KeypadPrompt::OpenForm()) form->close();
    });
    v = -1;
    EXPECT_FALSE(KeypadPrompt::Ask(v, 0, 15, QStringLiteral("0x0000")));
    EXPECT_EQ(v, -1);
    EXPECT_EQ(KeypadPrompt::Nesting(), 0);
}

TEST_F(KeypadPromptTest, OneQuestionAtATime) {
    bool firstDone = false;
    bool firstConfirmed = true;
    const int ticket = KeypadPrompt::Begin(0, 15, QStringLiteral("0x0000"),
                                           [&](bool ok, std::int32_t) {
                                               firstDone = true;
                                               firstConfirmed = ok;
                                           });
    ASSERT_NE(ticket, 0);
    ASSERT_NE(KeypadPrompt::OpenForm(), nullptr);
    std::int32_t v = -1;
    EXPECT_FALSE(KeypadPrompt::Ask(v, 0, 15, QStringLiteral("0x0000")));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Internal Error: 101");
    EXPECT_FALSE(firstDone) << "the open question stays open";

    KeypadPrompt::Cancel(ticket);
    EXPECT_TRUE(firstDone);
    EXPECT_FALSE(firstConfirmed);
    EXPECT_EQ(KeypadPrompt::OpenForm(), nullptr);
    EXPECT_EQ(KeypadPrompt::Nesting(), 0);
}

TEST_F(KeypadPromptTest, ReleaseForgetsAQuestionThatNeverEnded) {
    const int ticket = KeypadPrompt::Begin(0, 15, QStringLiteral("0"), {});
    ASSERT_EQ(KeypadPrompt::Nesting(), 1);
    KeypadPrompt::Release();
    DialogAnswerer answers({QStringLiteral("7")});
    KeypadPrompt::Cancel(ticket); // the window closed: its question goes away
    std::int32_t v = 0;
    EXPECT_TRUE(KeypadPrompt::Ask(v, 0, 15, QStringLiteral("0")));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
