/*
 * Types into the fixture's single view with QTest key events and checks the bytes the document
 * holds. The tests cover Alt chords, Ctrl+L, where undo steps begin, mini help on labelled lines,
 * long lines shown cut in a read-only view, and the font fallback. SetText leaves the document
 * unmodified, so IsModified shows whether a key changed anything.
 */
#include "EditorFixture.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QSettings>
#include <QTest>

namespace {

class EditorTyping : public EditorFixture {
protected:
    // Sends one key click per Latin-1 character to the view.
    void Type(const char* text) { QTest::keyClicks(view.get(), QString::fromLatin1(text)); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(view.get(), key, mods);
    }
};

TEST_F(EditorTyping, AltChordsNeverInsertText) {
    SetText("mvi a, 1");
    view->setFocus();
    view->setCursorPosition(0, 8);
    for (Qt::Key key : {Qt::Key_D, Qt::Key_Q, Qt::Key_J, Qt::Key_Comma})
        Key(key, Qt::AltModifier);
    Key(Qt::Key_D, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(doc->Text(), QByteArray("mvi a, 1"));
    // The Alt chords changed nothing at all, so the document stays unmodified.
    EXPECT_FALSE(doc->IsModified());
    // Plain and shifted letters still type; Alt+digit still reaches a bookmark.
    Type("0H");
    EXPECT_EQ(doc->Text(), QByteArray("mvi a, 10H"));
}

TEST_F(EditorTyping, CtrlLNoLongerCutsTheLine) {
    SetText("mvi a, 1\r\nhlt\r\n");
    view->setCursorPosition(0, 2);
    // Ctrl+L at column 2 must leave both lines as they were.
    Key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(doc->Text(), QByteArray("mvi a, 1\r\nhlt\r\n"));
}

// One Ctrl+Z takes back one step; each case says where a step begins.
TEST_F(EditorTyping, UndoStepsEndAtNewLinesCaretJumpsPausesAndPastes) {
    struct Case {
        const char* name;
        std::function<void()> edit;
        // This is the text that remains after exactly one Ctrl+Z.
        const char* afterOneUndo;
    };
    const Case cases[] = {
        {"a new line",
         [&] {
             Type("mvi a,1");
             Key(Qt::Key_Return);
             Type("mov b,a");
         },
         "mvi a,1"},
        {"a caret jump",
         [&] {
             Type("hlt");
             view->setCursorPosition(0, 0);
             Type("; ");
         },
         "hlt"},
        {"a pause",
         [&] {
             Type("nop");
             // A pause of 1100 ms between two bursts of typing starts a new step. The quick typing
             // at the end stays one step.
             QTest::qWait(1100);
             Type(" ; x");
         },
         "nop"},
        {"a paste, then typing",
         [&] {
             Type("mov ");
             QApplication::clipboard()->setText(QStringLiteral("a,b"));
             Key(Qt::Key_V, Qt::ControlModifier);
             // In this case one undo leaves "mov a,b": the typing after the paste is its own step,
             // separate from the paste.
             Type(" ; c");
         },
         "mov a,b"},
        {"a paste",
         [&] {
             Type("mov ");
             QApplication::clipboard()->setText(QStringLiteral("a,b"));
             Key(Qt::Key_V, Qt::ControlModifier);
         },
         "mov "},
    };
    view->setFocus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetText("");
        // Empties the undo buffer after SetText, so the undo below cannot reach back to the
        // earlier text.
        view->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        c.edit();
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(doc->Text(), QByteArray(c.afterOneUndo));
    }
    // Quick typing on one line stays one step.
    SetText("");
    view->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    Type("mvi a, 0ffh");
    Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->Text(), QByteArray());
}

TEST_F(EditorTyping, MiniHelpOfALabelledLineIsItsStatement) {
    SetText(
        "sub1: INR A\r\nloop:\tdcr c\r\nadd_x: mov a,b\r\nINR A\r\ndcr c\r\nmov a,b\r\nloop:\r\n");
    const std::pair<int, int> sameHelp[] = {{0, 3}, {1, 4}, {2, 5}};
    // Each pair compares a labelled line with the plain line holding the same statement. The
    // comparison holds both through GetHelpText and through the status text shown once the caret
    // moves there.
    for (const auto& [labelled, plain] : sameHelp) {
        SCOPED_TRACE(labelled);
        ASSERT_TRUE(view->GetHelpText(plain).has_value());
        EXPECT_EQ(view->GetHelpText(labelled), view->GetHelpText(plain));
        view->setCursorPosition(labelled, 0);
        // Lets the caret move reach the status bar before it is read.
        QApplication::processEvents();
        EXPECT_EQ(StatusBar::LastStatusText(), *view->GetHelpText(plain));
    }
    EXPECT_FALSE(view->GetHelpText(6).has_value()); // a label alone
}

TEST_F(EditorTyping, LinesLongerThanTheAssemblerReadsAreShownCut) {
    QByteArray longLine(5000, 'x');
    longLine.prepend("; ");
    const QByteArray text = "mvi a, 1\r\n" + longLine + "\r\nhlt\r\n";
    const QString path = WriteSource(QStringLiteral("long.85"), text);
    ASSERT_TRUE(doc->OnOpenDocument(path));

    EXPECT_TRUE(doc->HasCutLines());
    // The line is "; " plus 5000 x, 5002 characters in all. The note counts what is hidden, so
    // 3979 hidden means 1023 are shown.
    EXPECT_EQ(view->LineText(1).size(), SourceDocument::MaxShownLine);
    EXPECT_EQ(view->LineText(2), QByteArray("hlt"));
    // Called with a null buffer, SCI_ANNOTATIONGETTEXT returns the length. The second call fills a
    // buffer one byte longer, which leaves room for the terminating null.
    const long noteLength = view->SendScintilla(QsciScintillaBase::SCI_ANNOTATIONGETTEXT, 1L,
                                                static_cast<const char*>(nullptr));
    QByteArray note(static_cast<int>(noteLength) + 1, '\0');
    view->SendScintilla(QsciScintillaBase::SCI_ANNOTATIONGETTEXT, 1L, note.data());
    EXPECT_TRUE(note.startsWith("... 3979 more characters not shown")) << note.constData();
    // Nothing of the file is lost: it is read-only and saves whole.
    EXPECT_TRUE(view->isReadOnly());
    view->setCursorPosition(1, 0);
    // The view is read-only, so typing z changes nothing and the document text still equals the
    // file's bytes.
    Type("z");
    EXPECT_EQ(doc->Text(), text);
    const QString copy = dir.filePath(QStringLiteral("copy.85"));
    ASSERT_TRUE(doc->OnSaveDocument(copy));
    QFile saved(copy);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), text);

    // A file without such lines is editable again.
    ASSERT_TRUE(doc->OnOpenDocument(WriteSource(QStringLiteral("short.85"), "nop\r\n")));
    EXPECT_FALSE(doc->HasCutLines());
    EXPECT_FALSE(view->isReadOnly());
}

TEST_F(EditorTyping, UnknownFontFamilyFallsBackToTheFixedPitchFont) {
    // An unknown family stored in the settings makes Load fall back to the system fixed font. The
    // key is removed and reloaded afterwards so later tests see the default.
    QSettings().setValue(QStringLiteral("Editor/FontFamily"),
                         QStringLiteral("No Such Family 8085"));
    EditorPreferences::Load();
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    EXPECT_EQ(view->EditorFont().family(), fixed.family());
    QSettings().remove(QStringLiteral("Editor/FontFamily"));
    EditorPreferences::Load();
}

} // namespace
