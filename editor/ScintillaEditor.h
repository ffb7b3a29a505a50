#pragma once

#include "editor/LineMarks.h"
#include "session/CommandTarget.h"

#include <Qsci/qsciscintilla.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>

class FindReplaceDialog;
class QMenu;
class QsciPrinter;
struct SearchOptions;

// An editor of text with no language of its own: line marks and bookmarks,
// find and replace, printing, zoom, line numbers, undo steps as people expect
// them, the keys of all that, and the edit commands and context menu of the
// command table.
class ScintillaEditor : public QsciScintilla, public CommandTarget {
    Q_OBJECT
public:
    // Bookmark bits of the mark word: the plain bookmark and bookmarks 0..9.
    static constexpr std::uint32_t LINE_BOOKMARK = ::LINE_BOOKMARK;
    static constexpr std::uint32_t NumberedBookmark(int n) { return LineNumberedBookmark(n); }

    explicit ScintillaEditor(QWidget* parent);
    ~ScintillaEditor() override;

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

    // Printing of the text.
    void Print();
    void PrintPreview();
    int PrintTo(QsciPrinter& printer);
    // The session's printer (Print Setup), or own with the defaults when none
    // was set up yet; named after the document.
    QsciPrinter& SessionPrinter(QsciPrinter& own);

    // Context menu with its enable rules applied; the caller owns it.
    QMenu* CreateContextMenu();

    // CommandTarget: the edit, find, bookmark and print commands.
    bool HandleCommand(int id) override;
    std::optional<bool> IsCommandEnabled(int id) override;

public slots:
    // Paste as an undo step of its own.
    void PasteAsStep();
    void SelectAllText();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

    // The line-number margin: shown or not, as wide as the last line's number.
    void ShowLineNumbers(bool on);
    int LineEndPosition(int line) const;
    // Ends the undo step being typed: the next change starts a new one.
    void BreakUndoStep();
    LineMarks& Marks() { return marks_; }

    // For the language editor: the name printed pages carry (none: the
    // printer's own), and the status text the editor reports.
    virtual std::optional<QString> PrintName() const { return std::nullopt; }
    virtual void SetStatusText(const QString& text);
    // A mark was set on a line.
    virtual void LineMarked(std::uint32_t) {}
    // The menu of a right click in the margins at a 0-based line; none by
    // default, and the text's menu shows.
    virtual QMenu* CreateMarginMenu(int) { return nullptr; }

    static constexpr int MarkMargin = 1;
    static constexpr int LineNumberMargin = 2;

private:
    void ApplyLineNumbers();
    bool SearchFrom(long from, long to, const QByteArray& needle, int flags, bool select);

    LineMarks marks_;
    QPointer<FindReplaceDialog> findDialog_;
    bool lineNumbers_ = true;
    // Counts changes of the text, so a key can tell whether it changed it.
    std::uint64_t textChanges_ = 0;
    // Where the last typed change ended and when: typing elsewhere or after
    // a pause starts a new undo step.
    long lastTypedPos_ = -1;
    QElapsedTimer lastTyped_;
};
