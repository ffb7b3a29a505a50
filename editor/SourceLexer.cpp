/*
 * Colours 8085 source for QScintilla one line at a time. ColourLine asks ClassifyToken for
 * successive tokens of a line and turns them into position-ordered runs, while styleText walks
 * every line a styling request touches, fetches its text and hands those runs to setStyling in
 * order from the line's start. The static scheme functions choose light or dark colours from the
 * application palette. ApplyScheme writes them into every token style, and the default* overrides
 * return the same values when QScintilla asks for them.
 */
#include "editor/SourceLexer.h"

#include "editor/EditorPreferences.h"
#include "isa/Keywords.h"
#include "session/Theme.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QPalette>

// Scans the line token by token: each token with a length starts a run at its start, and the scan
// stops as soon as ClassifyToken reports no more tokens.
std::vector<ColourRun> ColourLine(std::string_view text, bool highlight) {
    std::vector<ColourRun> runs;
    if (!highlight || text.empty()) return runs;
    auto add = [&runs](std::size_t position, int colour) {
        const int at = static_cast<int>(position);
        // A run that would start before the last one is dropped, so positions only ever rise and
        // styleText never computes a negative length.
        if (!runs.empty() && at < runs.back().position) return;
        runs.push_back({at, colour});
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const TokenClass r = ClassifyToken(text, pos);
        if (r.length > 0) {
            add(r.start, r.colour);
            pos = r.start + r.length;
        }
        if (!r.continues) break;
        // A zero-length token that still continues marks the current character Normal and steps
        // over it, so the scan moves forward by at least one character.
        if (r.length == 0) {
            add(pos, KeywordColour::Normal);
            ++pos;
        }
    }
    return runs;
}

SourceLexer::SourceLexer(QObject* parent) : QsciLexerCustom(parent) {}

const char* SourceLexer::language() const {
    return "8085";
}

// Any number outside the listed token classes gets an empty string, which marks it as no style of
// this lexer.
QString SourceLexer::description(int style) const {
    switch (style) {
    case KeywordColour::Background:
        return QStringLiteral("White space");
    case KeywordColour::Normal:
        return QStringLiteral("Normal text");
    case KeywordColour::Mnemonic:
        return QStringLiteral("Instruction mnemonic");
    case KeywordColour::Comment:
        return QStringLiteral("Comment");
    case KeywordColour::Register:
        return QStringLiteral("Register name");
    case KeywordColour::Directive:
        return QStringLiteral("Directive");
    case KeywordColour::UnknownDirective:
        return QStringLiteral("Unknown directive");
    default:
        return {};
    }
}

// The dark scheme uses fixed colours for every class; Normal, Background and unknown styles share
// the light grey default.
QColor SourceLexer::SchemeColour(int style, bool dark) {
    if (dark) {
        switch (style) {
        case KeywordColour::Mnemonic:
            return QColor(110, 170, 255);
        case KeywordColour::Comment:
            return QColor(155, 155, 155);
        case KeywordColour::Register:
            return QColor(240, 120, 240);
        case KeywordColour::Directive:
            return QColor(80, 190, 240);
        case KeywordColour::UnknownDirective:
            return QColor(255, 110, 110);
        default:
            return QColor(220, 220, 220);
        }
    }
    switch (style) {
    case KeywordColour::Mnemonic:
        return QColor(0, 0, 255);
    case KeywordColour::Comment:
        return QColor(128, 128, 128);
    case KeywordColour::Register:
        return QColor(255, 0, 255);
    case KeywordColour::Directive:
        return QColor(0, 128, 192);
    case KeywordColour::UnknownDirective:
        return QColor(255, 0, 0);
    default:
        // In the light scheme, Normal, Background and any other style take the palette's text
        // colour, so plain text follows the desktop palette.
        return QApplication::palette().color(QPalette::Text);
    }
}

QColor SourceLexer::SchemePaper(bool dark) {
    return dark ? QColor(30, 30, 30) : QApplication::palette().color(QPalette::Base);
}

const std::vector<int>& SourceLexer::TokenStyles() {
    static const std::vector<int> styles{KeywordColour::Background,      KeywordColour::Normal,
                                         KeywordColour::Mnemonic,        KeywordColour::Comment,
                                         KeywordColour::Register,        KeywordColour::Directive,
                                         KeywordColour::UnknownDirective};
    return styles;
}

// The colours are computed from the palette at call time, so this has to run again after the
// palette changes for the styles to follow it.
void SourceLexer::ApplyScheme() {
    const bool dark = Theme::IsDark(QApplication::palette());
    setDefaultColor(SchemeColour(KeywordColour::Normal, dark));
    setDefaultPaper(SchemePaper(dark));
    for (int style : TokenStyles()) {
        setColor(SchemeColour(style, dark), style);
        setPaper(SchemePaper(dark), style);
    }
}

// These defaults look at the current palette on every call, so they agree with what ApplyScheme
// would set now.
QColor SourceLexer::defaultColor(int style) const {
    return SchemeColour(style, Theme::IsDark(QApplication::palette()));
}

QColor SourceLexer::defaultPaper(int) const {
    return SchemePaper(Theme::IsDark(QApplication::palette()));
}

QFont SourceLexer::defaultFont(int) const {
    return EditorFont();
}

// Filling past the end of the line carries each style's paper to the window edge, so the dark
// background has no light strip at the right.
bool SourceLexer::defaultEolFill(int) const {
    return true;
}

QFont SourceLexer::EditorFont() {
    // Name the faces: what a bare "monospace" or "Courier" resolves to depends
    // on which font packages are installed.
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("Courier New"), QStringLiteral("Courier")});
    font.setStyleHint(QFont::Monospace, QFont::PreferMatch);
    font.setFixedPitch(true);
    font.setWeight(QFont::Normal);
    // QFont::pointSize gives -1 when the application font is sized in pixels, and 10 points is
    // used then.
    font.setPointSize(QApplication::font().pointSize() > 0 ? QApplication::font().pointSize() : 10);
    return font;
}

// Restyles whole lines even when start falls mid-line, because ColourLine keeps no state across
// lines and must see each line from its first character.
void SourceLexer::styleText(int start, int end) {
    QsciScintilla* sci = editor();
    if (!sci || end <= start) return;
    const bool highlight = EditorPreferences::SyntaxHighlighting();
    const long firstLine = sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start);
    // end is exclusive, so end - 1 is the last character to style; the earlier return already
    // rules out end <= start.
    const long lastLine = sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, end - 1);
    const long from = sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine);
    startStyling(static_cast<int>(from));
    QByteArray text;
    for (long line = firstLine; line <= lastLine; ++line) {
        const long lineStart = sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
        const long textEnd = sci->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
        // lineEnd is where the next line begins, or the document length on the last line, so the
        // span from textEnd to lineEnd covers the line's end-of-line characters.
        const long lineEnd =
            line + 1 < sci->lines()
                ? sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line + 1)
                : sci->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        const int n = static_cast<int>(textEnd - lineStart);
        // One byte more than the text, since SCI_GETTEXTRANGE writes a terminating NUL after the
        // range.
        text.resize(n + 1);
        if (n > 0)
            sci->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, lineStart, textEnd,
                               text.data());
        const auto runs = ColourLine(std::string_view(text.constData(), n), highlight);
        int at = 0;
        int colour = KeywordColour::Normal;
        // Each run's colour lasts until the next run starts: with runs at 0 and 4 on a 9-character
        // line, the first pass styles nothing, the second styles 4 characters in the first colour,
        // and the tail styles the remaining 5 in the second.
        for (const ColourRun& run : runs) {
            if (run.position > at) setStyling(run.position - at, colour);
            at = std::max(at, run.position);
            colour = run.colour;
        }
        if (n > at) setStyling(n - at, colour);
        // The end-of-line characters are always styled Normal, whatever colour the line's last run
        // had.
        if (lineEnd > textEnd)
            setStyling(static_cast<int>(lineEnd - textEnd), KeywordColour::Normal);
    }
}
