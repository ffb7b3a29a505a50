#pragma once

#include <QObject>

// The two editor switches. They live in memory for the life of the process,
// start switched on and are never stored.
class EditorPreferences final : public QObject {
    Q_OBJECT
public:
    static EditorPreferences& Instance();

    static bool SyntaxHighlighting() { return Instance().syntaxHighlighting_; }
    static bool MiniHelp() { return Instance().miniHelp_; }
    static void Set(bool syntaxHighlighting, bool miniHelp);

signals:
    void syntaxHighlightingChanged(bool on);

private:
    EditorPreferences() = default;
    bool syntaxHighlighting_ = true;
    bool miniHelp_ = true;
};
