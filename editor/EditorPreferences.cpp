/*
 * Holds the editor options in one process-wide instance that static methods read and write. Load
 * copies the remembered values from QSettings at start. The setters for line numbers, font and
 * origin store the value on every call, but emit their change signal only when it differs from
 * memory. Syntax highlighting and mini help stay in memory only. Font merges the chosen family and
 * size into a caller's base font.
 */
#include "editor/EditorPreferences.h"

#include <QFontDatabase>
#include <QSettings>

#include <algorithm>

namespace {
constexpr const char* LineNumbersKey = "Editor/LineNumbers";
constexpr const char* FontFamilyKey = "Editor/FontFamily";
constexpr const char* FontSizeKey = "Editor/FontSize";
constexpr const char* ProgramOriginKey = "Assembler/ProgramOrigin";
} // namespace

EditorPreferences& EditorPreferences::Instance() {
    static EditorPreferences preferences;
    return preferences;
}

void EditorPreferences::Set(bool syntaxHighlighting, bool miniHelp) {
    EditorPreferences& p = Instance();
    // Only a change of highlighting has a signal; mini help is read from the instance when needed.
    const bool recolour = p.syntaxHighlighting_ != syntaxHighlighting;
    p.syntaxHighlighting_ = syntaxHighlighting;
    p.miniHelp_ = miniHelp;
    if (recolour) emit p.syntaxHighlightingChanged(syntaxHighlighting);
}

void EditorPreferences::Load() {
    EditorPreferences& p = Instance();
    QSettings settings;
    const bool lineNumbers = settings.value(LineNumbersKey, true).toBool();
    const QString family = settings.value(FontFamilyKey).toString();
    // The size is kept within 0..72 (a stored 100 becomes 72); 0 means the base font's size is
    // kept.
    const int size = std::clamp(settings.value(FontSizeKey, 0).toInt(), 0, 72);
    bool number = false;
    const int origin = settings.value(ProgramOriginKey, 0).toInt(&number);
    // A non-number or a value outside 0..0xFFFF is replaced by 0: a stored 70000 comes back as 0.
    p.programOrigin_ = number && origin >= 0 && origin <= 0xFFFF ? origin : 0;
    // Signals fire only for values that differ from memory, so a Load at start with the defaults
    // stays quiet.
    if (lineNumbers != p.lineNumbers_) {
        p.lineNumbers_ = lineNumbers;
        emit p.lineNumbersChanged(lineNumbers);
    }
    if (family != p.fontFamily_ || size != p.fontSize_) {
        p.fontFamily_ = family;
        p.fontSize_ = size;
        emit p.fontChanged();
    }
}

void EditorPreferences::SetProgramOrigin(int address) {
    EditorPreferences& p = Instance();
    // Clamped before it is stored: 70000 becomes 0xFFFF, and -5 becomes 0.
    p.programOrigin_ = std::clamp(address, 0, 0xFFFF);
    QSettings().setValue(ProgramOriginKey, p.programOrigin_);
}

void EditorPreferences::SetLineNumbers(bool on) {
    EditorPreferences& p = Instance();
    // Written before the comparison, so the choice is stored even when it matches the current
    // value.
    QSettings().setValue(LineNumbersKey, on);
    if (on == p.lineNumbers_) return;
    p.lineNumbers_ = on;
    emit p.lineNumbersChanged(on);
}

QFont EditorPreferences::Font(const QFont& base) {
    const EditorPreferences& p = Instance();
    QFont font = base;
    if (!p.fontFamily_.isEmpty()) {
        // A family this system does not have would be replaced by whatever
        // the font matcher likes, often a proportional one.
        if (QFontDatabase::hasFamily(p.fontFamily_)) {
            font.setFamilies({p.fontFamily_});
        } else {
            const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            // Some fonts report an empty families() list; family() then supplies the single name.
            font.setFamilies(fixed.families().isEmpty() ? QStringList{fixed.family()}
                                                        : fixed.families());
        }
    }
    // Sizes of 0 or below keep the base font's point size.
    if (p.fontSize_ > 0) font.setPointSize(p.fontSize_);
    return font;
}

void EditorPreferences::SetFont(const QString& family, int pointSize) {
    EditorPreferences& p = Instance();
    QSettings settings;
    settings.setValue(FontFamilyKey, family);
    settings.setValue(FontSizeKey, pointSize);
    // The size is stored unclamped here; the next Load clamps it to 0..72.
    if (family == p.fontFamily_ && pointSize == p.fontSize_) return;
    p.fontFamily_ = family;
    p.fontSize_ = pointSize;
    emit p.fontChanged();
}
