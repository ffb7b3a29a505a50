#pragma once

#include <Qsci/qscilexercustom.h>

#include <string_view>
#include <vector>

// One coloured run: the characters from position up to the next run's
// position take this colour index.
struct ColourRun {
    int position;
    int colour;
    bool operator==(const ColourRun&) const = default;
};

// Cuts one source line into coloured runs. Nothing carries over from one
// line to the next; an empty line or highlighting switched off gives none.
std::vector<ColourRun> ColourLine(std::string_view text, bool highlight);

// Colours 8085 source for QScintilla. Style numbers are the colour indices
// of the editor's colour scheme.
class SourceLexer final : public QsciLexerCustom {
    Q_OBJECT
public:
    explicit SourceLexer(QObject* parent = nullptr);

    const char* language() const override;
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    QFont defaultFont(int style) const override;
    bool defaultEolFill(int style) const override;
    void styleText(int start, int end) override;

    // The fixed-pitch editor font (a Courier-style face at the default size).
    static QFont EditorFont();

    // The colour scheme of the token classes: the light one (on the
    // palette's base) or the dark one, same classes, every colour readable
    // on its paper.
    static QColor SchemeColour(int style, bool dark);
    static QColor SchemePaper(bool dark);
    // The token classes of the schemes.
    static const std::vector<int>& TokenStyles();
    // Colours every style by the scheme that suits the application palette.
    void ApplyScheme();
};
