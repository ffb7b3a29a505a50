#pragma once

#include "session/CommandTarget.h"

#include <Qsci/qsciscintilla.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>

class DebugChannel;
class SourceDocument;
class Diagnostic;
class SourceLexer;
class FindReplaceDialog;
class QMenu;
class QsciPrinter;
struct SearchOptions;

// Bits of a line's mark word. Each bit is the QScintilla marker of the same
// number, so the mark word of a line is its marker mask.
constexpr std::uint32_t LINE_EXECUTION = 0x00010000;
constexpr std::uint32_t LINE_BREAKPOINT_OFF = 0x00020000;
constexpr std::uint32_t LINE_BREAKPOINT = 0x00040000;

// The editor window of one 8085 source document: colouring, mini help, line
// marks, bookmarks, find and replace, printing and the Build command.
class SourceEditor : public QsciScintilla, public CommandTarget {
    Q_OBJECT
public:
    // Bookmark bits of the mark word: the plain bookmark and bookmarks 0..9.
    static constexpr std::uint32_t LINE_BOOKMARK = 0x00000001;
    static constexpr std::uint32_t NumberedBookmark(int n) { return 0x2u << n; }

    // debug reaches the document's simulator window; it outlives the view.
    SourceEditor(SourceDocument* doc, DebugChannel& debug, QWidget* parent);
    ~SourceEditor() override;

    SourceDocument* GetDocument() const { return doc_; }
    DebugChannel& Debug() const { return debug_; }

    // Lines and columns are 0-based.
    int LineCount() const;
    QByteArray LineText(int line) const;
    std::uint32_t LineFlags(int line) const;
    // Sets or clears one bit of a line's mark word; with exclusive and on the
    // bit first leaves whichever line had it. A value with more than one bit
    // set is ignored.
    void MarkLine(int line, std::uint32_t mark, bool on, bool exclusive = false);
    void CaretPosition(int* column, int* line) const;
    void MoveCaret(int column, int line);
    void RedrawAll();

    // "Ln %d, Col %d", counted from 1.
    QString PositionText() const;
    // Help text of the first word of a line; none when mini help is off or
    // the word is no keyword.
    std::optional<QString> GetHelpText(int line) const;

    // Build and what comes with it.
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

    // Breakpoints (editor/EditorBreakpoints.cpp). The list changes go through
    // the document's run controller, so they are safe during a run.
    // F9: toggles the breakpoint of the caret line.
    void ToggleBreakpointAtCaret();
    // Ctrl+F9: enables or disables the breakpoint of the caret line.
    void SwitchBreakpointAtCaret();
    // By address, for the simulator window and the Breakpoints dialog.
    void ToggleBreakpointAt(std::uint16_t address);
    void SwitchBreakpointAt(std::uint16_t address);
    void RemoveBreakpointAt(std::uint16_t address);
    // At Build: rebuilds the list from the marks, dropping marks on lines
    // without an instruction.
    void SyncBreakpoints();
    // After a typed Enter: an enabled breakpoint that is its line's only mark
    // follows its text down when the caret stood in the line's indentation.
    void ApplyEnterRule(int columnBefore, int lineBefore);
    void ShowBreakpointsDialog();
    // Ctrl+F10 and Disassembly: the caret line's address in the simulator.
    void RunToCursor();
    void ShowDisassembly();
    // Stops and closes the simulator window, then builds and runs afresh.
    // The save question comes first: Cancel leaves everything as it is.
    void Restart();
    // Edit > Go to Line (Ctrl+G): asks for a line number, 1 to the count.
    void GoToLine();

    // Find and replace. Searches start at the selection and wrap around.
    bool Find(const SearchOptions& options);
    bool ReplaceCurrent(const SearchOptions& options);
    int ReplaceAll(const SearchOptions& options);
    void FindNext(bool forward); // F3 / Shift+F3 with the last options
    void ShowFindDialog(bool replace);
    FindReplaceDialog* FindDialog() const;

    // Bookmarks.
    void ToggleBookmark();
    void NextBookmark();
    void PreviousBookmark();
    void ClearAllBookmarks();
    void ToggleNumberedBookmark(int n);
    void GoToNumberedBookmark(int n);

    // Printing of the source.
    void Print();
    void PrintPreview();
    int PrintTo(QsciPrinter& printer);
    // The session's printer (Print Setup), or own with the defaults when none
    // was set up yet; named after the document.
    QsciPrinter& SessionPrinter(QsciPrinter& own);

    void EditPreferences();
    // The font the editor shows: the document's default with the face and
    // size chosen in Edit Preferences.
    QFont EditorFont() const;

    // Context menu with its enable rules applied; the caller owns it.
    QMenu* CreateContextMenu();

    // CommandTarget.
    bool HandleCommand(int id) override;
    std::optional<bool> IsCommandEnabled(int id) override;

    // Makes this view the one that reports to the status bar and shows its
    // caret position, overwrite state and mini help.
    void Activate();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void DefineMarkers();
    void ApplyColours();
    void ApplyFont();
    void ApplyLineNumbers();
    int MarkExecutionLineAt(std::uint16_t pc);
    void RunWhenClosed(int tries);
    void UpdatePositionIndicator();
    void UpdateOverwrite();
    void ScheduleDecorations();
    void RefreshDecorations();
    void OnModified(int pos, int mtype, const char* text, int len, int added, int line, int foldNow,
                    int foldPrev, int token, int annotationLinesAdded);
    void SetStatusText(const QString& text);
    bool IsReporting() const;
    int LineEndPosition(int line) const;
    bool SearchFrom(long from, long to, const QByteArray& needle, int flags, bool select);
    // Ends the undo step being typed: the next change starts a new one.
    void BreakUndoStep();

    SourceDocument* doc_;
    DebugChannel& debug_;
    SourceLexer* lexer_;
    QPointer<FindReplaceDialog> findDialog_;
    bool overwrite_ = false;
    bool decorationsPending_ = false;
    // The save question was answered by Restart for the build that follows.
    bool saveAnswered_ = false;
    // Where the last typed change ended and when: typing elsewhere or after
    // a pause starts a new undo step.
    long lastTypedPos_ = -1;
    QElapsedTimer lastTyped_;
};
