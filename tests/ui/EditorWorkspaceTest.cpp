// The editor's zoom and the colour schemes' contrast.

#include "EditorFixture.h"

#include "editor/SourceLexer.h"
#include "isa/Keywords.h"
#include "session/Theme.h"

#include <QTest>
#include <QWheelEvent>

namespace {

using EditorWorkspace = EditorFixture;

int Zoom(SourceEditor& view) {
    return static_cast<int>(view.SendScintilla(QsciScintillaBase::SCI_GETZOOM));
}

void Wheel(SourceEditor& view, int delta, Qt::KeyboardModifiers mods) {
    const QPointF at(view.viewport()->width() / 2.0, view.viewport()->height() / 2.0);
    QWheelEvent e(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                  mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &e);
}

// Ctrl with +, = or the keypad's + zooms in, with - out, Ctrl+wheel both
// ways; Ctrl with the keypad's 0 goes back to the normal size. The line
// numbers' margin follows the size. Ctrl with the main keyboard's 0 keeps
// setting numbered bookmark 0.
TEST_F(EditorWorkspace, ZoomByKeysAndWheelAndBackToNormal) {
    SetText("l0\r\nl1\r\nl2\r\n");
    view->setFocus();
    ASSERT_EQ(Zoom(*view), 0);
    const int normalMargin = view->marginWidth(2);
    ASSERT_GT(normalMargin, 0);

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int zoom;
    } keys[] = {
        {Qt::Key_Plus, Qt::ControlModifier, 1},
        {Qt::Key_Equal, Qt::ControlModifier, 2},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 3},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 4},
        {Qt::Key_Minus, Qt::ControlModifier, 3},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 2},
    };
    for (const auto& k : keys) {
        QTest::keyClick(view.get(), k.key, k.mods);
        EXPECT_EQ(Zoom(*view), k.zoom) << QKeySequence(k.key).toString().toStdString();
    }
    EXPECT_EQ(view->text(), QStringLiteral("l0\r\nl1\r\nl2\r\n")) << "no key typed a character";
    EXPECT_GT(view->marginWidth(2), normalMargin);

    Wheel(*view, 120, Qt::ControlModifier);
    EXPECT_EQ(Zoom(*view), 3);
    Wheel(*view, -120, Qt::ControlModifier);
    Wheel(*view, -120, Qt::ControlModifier);
    EXPECT_EQ(Zoom(*view), 1);
    Wheel(*view, -120, Qt::NoModifier);
    EXPECT_EQ(Zoom(*view), 1) << "a plain wheel scrolls";

    view->setCursorPosition(1, 0);
    QTest::keyClick(view.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(Zoom(*view), 1);
    EXPECT_TRUE(view->LineFlags(1) & SourceEditor::NumberedBookmark(0));

    QTest::keyClick(view.get(), Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(Zoom(*view), 0);
    EXPECT_EQ(view->marginWidth(2), normalMargin);
}

// Every token colour of the dark scheme reads on its paper at 4.5:1 at
// least (WCAG relative luminance); the light scheme's colours are the
// established ones. The panels' change mark and the captions read on the
// dark panels too.
TEST(ColourSchemes, DarkTokensChangeMarksAndCaptionsReadOnTheirBackground) {
    const QColor darkPaper = SourceLexer::SchemePaper(true);
    EXPECT_TRUE(Theme::IsDark(darkPaper));
    for (int style : SourceLexer::TokenStyles()) {
        const QColor c = SourceLexer::SchemeColour(style, true);
        EXPECT_GE(Theme::Contrast(c, darkPaper), 4.5)
            << "style " << style << " " << c.name().toStdString();
    }
    const struct {
        int style;
        QColor colour;
    } light[] = {
        {KeywordColour::Mnemonic, QColor(0, 0, 255)},
        {KeywordColour::Comment, QColor(128, 128, 128)},
        {KeywordColour::Register, QColor(255, 0, 255)},
        {KeywordColour::Directive, QColor(0, 128, 192)},
        {KeywordColour::UnknownDirective, QColor(255, 0, 0)},
    };
    for (const auto& l : light)
        EXPECT_EQ(SourceLexer::SchemeColour(l.style, false), l.colour) << l.style;

    // Known values of the formula: black on white is 21:1, a colour on
    // itself 1:1.
    EXPECT_NEAR(Theme::Contrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Theme::Contrast(QColor(119, 119, 119), Qt::white), 4.48, 0.01);

    const QPalette dark = Theme::DarkPalette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button}) {
        const QColor ground = dark.color(role);
        EXPECT_GE(Theme::Contrast(Theme::ChangeMark(ground), ground), 4.5) << role;
        EXPECT_GE(Theme::Contrast(Theme::CaptionText(ground), ground), 4.5) << role;
        EXPECT_GE(Theme::Contrast(dark.color(QPalette::Text), ground), 4.5) << role;
    }
    // The change mark stays red, not just light.
    const QColor mark = Theme::ChangeMark(dark.color(QPalette::Base));
    EXPECT_GT(mark.red(), mark.green() + 100);
    EXPECT_EQ(Theme::ChangeMark(Qt::white), QColor(200, 0, 0)) << "light keeps its red";
    EXPECT_GE(Theme::Contrast(Qt::white, dark.color(QPalette::Highlight)), 4.5);
}

} // namespace
