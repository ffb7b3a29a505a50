#pragma once

#include "editor/ScintillaEditor.h"

#include <QString>

#include <cstdint>
#include <optional>

class DebugChannel;
class DebugSession;
class SourceDocument;
class Diagnostic;
class SourceLexer;

// The editor window of one 8085 source document: colouring, mini help, the
// execution line, the status bar, and the Build, run and breakpoint commands,
// which it gives to the document's debug session.
class SourceEditor : public ScintillaEditor {
    Q_OBJECT
public:
    // debug reaches the document's simulator window; it outlives the view.
    SourceEditor(SourceDocument* doc, DebugChannel& debug, QWidget* parent);
    ~SourceEditor() override;

    SourceDocument* GetDocument() const { return doc_; }
    DebugChannel& Debug() const { return debug_; }

    void RedrawAll();

    // "Ln %d, Col %d", counted from 1.
    QString PositionText() const;
    // Help text of the first word of a line; none when mini help is off or
    // the word is no keyword.
    std::optional<QString> GetHelpText(int line) const;

    // Build and what comes with it (editor/DebugSession).
    void Build();
    bool EnsureSimulator();
    void ReportBuildError(const Diagnostic& err);
    // File > Export Listing, Intel HEX, Binary (editor/ExportCommand.cpp).
    static bool IsExportCommand(int id);
    void ExportProgram(int id);
    // Moves the caret to the source line of address. Raises Diagnostic when
    // the address has no source line.
    void ShowSourceLine(std::uint16_t address);
    // Marks PC's source line as the one execution line of the document (and
    // moves the caret there); raises Diagnostic, with no line marked, when PC
    // has none. The mark goes when the text changes.
    void ShowExecutionLine();
    // The same for a PC handed over by a run under way.
    void ShowExecutionLineAt(std::uint16_t pc);
    // The same without moving the caret; returns the line.
    int MarkExecutionLine();
    void ClearExecutionLine();

    // Breakpoints of the caret line (F9, Ctrl+F9) and by address, for the
    // simulator window and the Breakpoints dialog.
    void ToggleBreakpointAtCaret();
    void SwitchBreakpointAtCaret();
    void ToggleBreakpointAt(std::uint16_t address);
    void SwitchBreakpointAt(std::uint16_t address);
    void RemoveBreakpointAt(std::uint16_t address);
    // The condition and hit count of a breakpoint: by its 0-based line, or
    // for an entry without one (line -1) by its address.
    void SetBreakpointCondition(std::uint16_t address, int line, const QString& text,
                                unsigned hitTarget);
    // Why text is no condition (1-based column, message); none when it is one.
    std::optional<std::pair<int, QString>> CheckBreakpointCondition(const QString& text) const;
    // After a typed Enter: an enabled breakpoint that is its line's only mark
    // follows its text down when the caret stood in the line's indentation.
    void ApplyEnterRule(int columnBefore, int lineBefore);
    void ShowBreakpointsDialog();

    void EditPreferences();
    // The font the editor shows: the document's default with the face and
    // size chosen in Edit Preferences.
    QFont EditorFont() const;

    // CommandTarget.
    bool HandleCommand(int id) override;
    std::optional<bool> IsCommandEnabled(int id) override;

    // Makes this view the one that reports to the status bar and shows its
    // caret position, overwrite state and mini help.
    void Activate();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    std::optional<QString> PrintName() const override;
    void SetStatusText(const QString& text) override;
    void LineMarked(std::uint32_t mark) override;
    // Toggle, enable/disable and the condition of the line's breakpoint.
    QMenu* CreateMarginMenu(int line) override;

private:
    // The document's debug session; nullptr for a view without a document.
    DebugSession* Session() const;
    void ApplyColours();
    void ApplyFont();
    int MarkExecutionLineAt(std::uint16_t pc);
    void UpdatePositionIndicator();
    void UpdateOverwrite();
    void ScheduleDecorations();
    void OnModified(int pos, int mtype, const char* text, int len, int added, int line, int foldNow,
                    int foldPrev, int token, int annotationLinesAdded);
    bool IsReporting() const;

    SourceDocument* doc_;
    DebugChannel& debug_;
    SourceLexer* lexer_;
    bool overwrite_ = false;
    bool decorationsPending_ = false;
};
