/*
 * Tests the value entry dialog, the entry number parser and the keypad prompt. RecordingMessages
 * catches each error box, and DialogAnswerer feeds the dialogs typed texts in order, with nullopt
 * taken as Cancel. KeypadPrompt keeps static state between calls (its open form and a nesting
 * count), so its fixture releases that state after every test.
 */
#include "SimTestSupport.h"
#include "UiTestSupport.h"

#include "simulator/KeypadPrompt.h"
#include "simulator/NumberEntry.h"
#include "simulator/ValueDialog.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// 0x100 is 256, one above the limit of 255, so the first answer is refused with the range box and
// the dialog reopens. The nullopt answer then cancels, Ask returns false and v keeps 99.
TEST(ValueDialog, RefusesOutOfRangeKeepingTheTextThenCancels) {
    RecordingMessages messages;
    DialogAnswerer answers({QStringLiteral("0x100"), std::nullopt});
    ValueDialog dlg;
    std::int32_t v = 99;
    EXPECT_FALSE(dlg.Ask(v, 0, 255, QStringLiteral("0x0010")));
    EXPECT_EQ(v, 99);
    // shownTexts is the starting text of each opening: first the initial text, then the refused
    // text, which is kept for the retry.
    EXPECT_EQ(answers.shownTexts, QStringList({"0x0010", "0x100"}));
    EXPECT_EQ(answers.prompts.value(0), "Data");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Error");
    EXPECT_EQ(messages.shown[0].text, "Number should be within 0 and 255");
}

TEST(ValueDialog, AcceptsSignedRangesAndAllRadixes) {
    RecordingMessages messages;
    // "09" is refused because a leading 0 means octal (017 reads as 15 in the table below), where
    // 9 is no digit. "-3" then fits the signed range -5 to 5.
    DialogAnswerer answers({QStringLiteral("09"), QStringLiteral("-3")});
    ValueDialog dlg;
    dlg.SetPrompt(QStringLiteral("Offset"));
    std::int32_t v = 0;
    EXPECT_TRUE(dlg.Ask(v, -5, 5, QStringLiteral("0")));
    EXPECT_EQ(v, -3);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Invalid Number ") << "with its trailing blank";
    EXPECT_EQ(answers.prompts.value(0), "Offset");
}

// Every form read before keeps its meaning; the assembler's h suffix is read
// too, and the line under the text field says what the text means.
TEST(ValueDialog, ReadsTheAssemblersFormsAndSaysWhatTheTextMeans) {
    const struct {
        const char* typed;
        std::optional<std::int32_t> value; // nullopt: not a number
        const char* meaning;
    } cases[] = {
        {"2050", 2050, "= 0802h = 2050"},
        {"2050h", 0x2050, "= 2050h = 8272"},
        {"0FFh", 255, "= 00FFh = 255"},
        {"ffH", 255, "= 00FFh = 255"},
        {"0x1F", 31, "= 001Fh = 31"},
        {"017", 15, "= 000Fh = 15"},
        {" 12", 12, "= 000Ch = 12"},
        {"0xFFFF", 0xFFFF, "= 0FFFFh = 65535"},
        {"-3", -3, "= -3, not within 0 and 65535"},
        {"70000", 70000, "= 11170h = 70000, not within 0 and 65535"},
        {"0X1F", std::nullopt, "not a number"},
        {"12 ", std::nullopt, "not a number"},
        {"09", std::nullopt, "not a number"},
        {"h", std::nullopt, "not a number"},
        {"12h ", std::nullopt, "not a number"},
        {"0x1Fh", std::nullopt, "not a number"},
        {"", std::nullopt, ""},
    };
    // Each text is checked twice: once through ParseEntryNumber, and once by typing it key by key
    // into a fresh dialog ranged 0 to 0FFFFh, whose meaning label follows the text. For example,
    // "2050h" is 0x2050 = 8272, so the label reads "= 2050h = 8272".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::int32_t v = 0;
        EXPECT_EQ(ParseEntryNumber(QString::fromLatin1(c.typed), v), c.value.has_value());
        if (c.value) {
            EXPECT_EQ(v, *c.value);
        }
        ValueDialog dlg;
        dlg.SetRange(0, 0xFFFF);
        // Cleared first so that the label reflects only the typed text; the empty case expects an
        // empty label.
        dlg.ValueEdit()->clear();
        QTest::keyClicks(dlg.ValueEdit(), QString::fromLatin1(c.typed));
        EXPECT_EQ(dlg.MeaningLabel()->text(), QString::fromLatin1(c.meaning));
    }

    // Through the dialog: the h form is taken, a bad text keeps its message.
    RecordingMessages messages;
    // "1Fg" is no number, so it raises one "Invalid Number " box; "2050h" is then taken, and the
    // label still describes that accepted text afterwards.
    DialogAnswerer answers({QStringLiteral("1Fg"), QStringLiteral("2050h")});
    ValueDialog dlg;
    std::int32_t v = 0;
    EXPECT_TRUE(dlg.Ask(v, 0, 0xFFFF, QStringLiteral("0")));
    EXPECT_EQ(v, 0x2050);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Invalid Number ");
    EXPECT_EQ(dlg.MeaningLabel()->text(), "= 2050h = 8272");
}

class KeypadPromptTest : public ::testing::Test {
protected:
    // Resets KeypadPrompt's static state, so a question left open by a failing test cannot refuse
    // the next test's Ask.
    void TearDown() override { KeypadPrompt::Release(); }
    RecordingMessages messages;
};

TEST_F(KeypadPromptTest, ReopensWithTheInitialTextAfterARefusal) {
    // "zz" is refused as invalid, "16" is one above 15, and "0Ah" = 10 is accepted. Unlike
    // ValueDialog, each reopening starts again from the initial text, as shownTexts shows.
    DialogAnswerer answers({QStringLiteral("zz"), QStringLiteral("16"), QStringLiteral("0Ah")});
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
    // Nesting back at 0 shows that Ask counted its question in and back out across both refusals.
    EXPECT_EQ(KeypadPrompt::Nesting(), 0);
}

TEST_F(KeypadPromptTest, CloseBoxCountsAsCancel) {
    DialogAnswerer first({QStringLiteral("3")});
    std::int32_t v = -1;
    ASSERT_TRUE(KeypadPrompt::Ask(v, 0, 15, QStringLiteral("0x0000")));
    // Fires 20 ms into the modal Ask, once the answerer's single text has been used, and closes
    // the open form. Ask reports that as a cancel, so v stays at -1.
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
    // Begin opens a question without waiting and returns a nonzero ticket; the callback runs when
    // that question ends. While it is open, a plain Ask is refused with an error box and the first
    // question is left untouched.
    const int ticket =
        KeypadPrompt::Begin(0, 15, QStringLiteral("0x0000"), [&](bool ok, std::int32_t) {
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

    // Cancelling by ticket ends the first question: the callback receives ok false and the form
    // closes.
    KeypadPrompt::Cancel(ticket);
    EXPECT_TRUE(firstDone);
    EXPECT_FALSE(firstConfirmed);
    EXPECT_EQ(KeypadPrompt::OpenForm(), nullptr);
    EXPECT_EQ(KeypadPrompt::Nesting(), 0);
}

TEST_F(KeypadPromptTest, ReleaseForgetsAQuestionThatNeverEnded) {
    // Begin with an empty callback leaves Nesting at 1. Release forgets that question, so a later
    // Cancel with the stale ticket must not disturb the next Ask, which takes 7 without any box.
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
