#pragma once

#include <QFont>
#include <QObject>
#include <QString>

// The editor's switches and view options. Syntax highlighting and mini help
// live in memory for the life of the process, start switched on and are never
// stored; line numbers and the font are remembered (Load reads them).
class EditorPreferences final : public QObject {
    Q_OBJECT
public:
    static EditorPreferences& Instance();

    static bool SyntaxHighlighting() { return Instance().syntaxHighlighting_; }
    static bool MiniHelp() { return Instance().miniHelp_; }
    static void Set(bool syntaxHighlighting, bool miniHelp);

    // Reads the remembered options (at start).
    static void Load();
    static bool LineNumbers() { return Instance().lineNumbers_; }
    static void SetLineNumbers(bool on);
    // The editor font: base with the chosen family and point size, where one
    // was chosen.
    static QFont Font(const QFont& base);
    static QString FontFamily() { return Instance().fontFamily_; }
    static int FontSize() { return Instance().fontSize_; }
    // An empty family or a size of 0 keeps the default's.
    static void SetFont(const QString& family, int pointSize);
    // Where Build places a program without ORG (remembered; 0 at first).
    static int ProgramOrigin() { return Instance().programOrigin_; }
    static void SetProgramOrigin(int address);

signals:
    void syntaxHighlightingChanged(bool on);
    void lineNumbersChanged(bool on);
    void fontChanged();

private:
    EditorPreferences() = default;
    bool syntaxHighlighting_ = true;
    bool miniHelp_ = true;
    bool lineNumbers_ = true;
    QString fontFamily_;
    int fontSize_ = 0;
    int programOrigin_ = 0;
};
