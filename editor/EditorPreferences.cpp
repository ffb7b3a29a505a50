#include "editor/EditorPreferences.h"

EditorPreferences& EditorPreferences::Instance() {
    static EditorPreferences preferences;
    return preferences;
}

void EditorPreferences::Set(bool syntaxHighlighting, bool miniHelp) {
    EditorPreferences& p = Instance();
    const bool recolour = p.syntaxHighlighting_ != syntaxHighlighting;
    p.syntaxHighlighting_ = syntaxHighlighting;
    p.miniHelp_ = miniHelp;
    if (recolour) emit p.syntaxHighlightingChanged(syntaxHighlighting);
}
