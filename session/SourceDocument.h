#pragma once

#include "asm/Assembler.h"
#include "core/BreakpointList.h"
#include "core/Kit.h"
#include "core/Machine.h"
#include "core/RunController.h"
#include "core/RunHints.h"
#include "debuginfo/DebugInfo.h"
#include "session/CommandTarget.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <Qsci/qscidocument.h>
#include <Qsci/qsciscintilla.h>

#include <cstdint>
#include <memory>
#include <optional>

// One open source file and everything that belongs to it: its text, its
// machine, its assembler (bound to the machine once), its debug information
// and its breakpoint list, its run controller, and whether its simulator
// window is open.
//
// The text is a QsciDocument shared by every view of the document: a view
// shows it with doc->AttachView(*this) (setDocument alone would leave the
// view's own end-of-line mode in force). The document keeps the text as 8-bit
// characters (Latin-1 code page) and with the line ends it was read with
// (CRLF for a new document); views must not change the code page or the
// end-of-line mode. The modified state is the text's save point, so an edit
// in any view marks the document modified and saving clears it everywhere.
//
// The file on disk is watched while the document is open: a change made by
// another program reloads an unmodified document quietly (every view keeps
// its caret line) and asks before a modified one is reloaded; a deleted file
// is reported once and its text kept as unsaved changes. What the document
// itself wrote is known by its content and never counts as a change.
//
// The document is its own breakpoint list. Its run controller drives the
// machine for the simulator window; every change of the list from the window
// thread goes through RunControl().EditBreakpoints (safe during a run), and
// reads that may meet a run go through RunControl().ReadBreakpoints.
class SourceDocument : public QObject, public CommandTarget, public BreakpointList {
    Q_OBJECT
public:
    explicit SourceDocument(QObject* parent = nullptr);
    ~SourceDocument() override;
    SourceDocument(const SourceDocument&) = delete;
    SourceDocument& operator=(const SourceDocument&) = delete;

    // New: empty text, CRLF line ends, untitled.
    bool OnNewDocument(const QString& untitledTitle = QStringLiteral("noname"));
    // Reads the file (a regular file of at most MaxReadBytes); on failure the
    // text is empty and LastError() says why.
    bool OnOpenDocument(const QString& path);
    // Writes a temporary file beside path and renames it over path, keeping
    // the line ends; clears the modified flag on success. On failure the old
    // file is untouched, the document stays modified and LastError() says why.
    bool OnSaveDocument(const QString& path);
    void DeleteContents();

    // File Save and Save As: asks for a name when path is empty (Save As, or
    // a document never saved) or when the file there may not be written (after
    // saying so); reports failures with ErrorBox. True when saved.
    bool DoSave(const QString& path);
    bool DoFileSave() { return DoSave(pathName_); }
    // The standard save question "Save changes to %1?" (Yes saves, No goes
    // on, Cancel stops). True when the caller may go on.
    bool SaveModified();
    // Before the document's last window closes: the save question, then a
    // refusal while its simulator window is open (which is brought forward).
    bool CanCloseDocument();

    // The shared text.
    QsciDocument Document() const { return buffer_->document(); }
    // Shows the text in view: shared document, code page and line-end mode.
    void AttachView(QsciScintilla& view) const;
    // An editor on the text that is never shown, for code that reads or
    // changes the text without a view (line access, markers).
    QsciScintilla& TextBuffer() { return *buffer_; }
    // The document's bytes as they are saved (a file with cut lines: the
    // file as read, whole).
    QByteArray Text() const;
    // Longest line shown whole: what the assembler reads as one line.
    static constexpr int MaxShownLine = 1023;
    bool HasCutLines() const { return !fullText_.isNull(); }

    const QString& GetPathName() const { return pathName_; }
    void SetPathName(const QString& path);
    const QString& GetTitle() const { return title_; }
    void SetTitle(const QString& title);
    bool IsModified() const { return buffer_->isModified() || keptUnsaved_; }
    // The text's save point can only be cleared; a document whose file went
    // away is marked on its own.
    void SetModifiedFlag(bool modified);
    QsciScintilla::EolMode LineEndMode() const { return lineEnds_; }
    // The editor font: "Courier" style, normal weight, default size.
    QFont SourceFont() const;
    QString LastError() const { return lastError_; }
    // The document's file exists and the user may not write it.
    bool IsFileReadOnly() const { return fileReadOnly_; }

    Machine& GetMachine() { return machine_; }
    Assembler& Parser() { return parser_; }
    DebugInfo& DebugData() { return debugData_; }
    RunController& RunControl() { return runControl_; }
    // The lab kit on the machine's ports: its board and the chips of the
    // profile in use (reset with the machine when the simulator opens).
    Kit& GetKit() { return kit_; }

    // CommandTarget: File Save and Save As.
    bool HandleCommand(int id) override;
    std::optional<bool> IsCommandEnabled(int id) override;

    // Set and cleared by the simulator window on the window thread. Whether a
    // program runs is the run controller's to say.
    bool simulatorOpen = false;
    // The simulator window, when one is open (brought forward when a close
    // is refused). Set by the simulator window.
    QPointer<QWidget> simulatorWindow;
    // Counted by the editor views: text insertions and deletions, and their
    // count when the execution line was last marked. A mark older than the
    // text is stale.
    std::uint64_t textChanges = 0;
    std::uint64_t executionMarkedAt = 0;
    // The text changed while the simulator window showed the program built
    // from it; cleared by the next Build.
    bool changedSinceBuild = false;
    void SetChangedSinceBuild(bool changed);
    // A Build has run since the document was opened.
    bool built = false;

    // The last Build's error, kept until the next Build (file, 1-based line
    // and column, message); none after a Build without error.
    struct BuildError {
        QString file;
        int line = -1;
        int column = -1;
        QString message;
    };
    const std::optional<BuildError>& LastBuildError() const { return buildError_; }
    void SetLastBuildError(std::optional<BuildError> error);

    // Where the last Build put instructions and data, for the hints on
    // common mistakes; empty before a Build and after a failed one.
    ProgramMap programMap;
    // The hints of the last run in the simulator window (a line each, in the
    // file, with its message); cleared when a Build or the next run starts.
    const QList<BuildError>& RunHints() const { return runHints_; }
    void SetRunHints(QList<BuildError> hints);

    // Breakpoint marks kept in the settings per file (by path and line), so
    // that they come back when the file is opened again; their conditions
    // and the watches with them.
    void StoreBreakpointMarks() const;
    void RestoreBreakpointMarks();

    // The condition and hit count of the breakpoint on a 0-based line, kept
    // with its mark: they move with the line as text is inserted or deleted
    // above it. Text and hitTarget both empty: an unconditional breakpoint.
    struct BreakpointCondition {
        QString text;
        unsigned hitTarget = 0;
        bool operator==(const BreakpointCondition&) const = default;
    };
    BreakpointCondition ConditionOfLine(int line) const { return conditions_.value(line); }
    void SetConditionOfLine(int line, const BreakpointCondition& condition);
    const QMap<int, BreakpointCondition>& Conditions() const { return conditions_; }
    // The symbols of the last Build, for watches and conditions.
    WatchSymbols ProgramSymbols() const;
    // condition compiled over ProgramSymbols(); nullptr when it has no text.
    // Throws WatchExpressionError for a text that is no expression.
    std::shared_ptr<const WatchExpression> CompileCondition(const QString& text) const;

    // The Watches panel's expressions, each with its format, kept per file.
    struct WatchItem {
        QString text;
        int format = 0; // the panel's
        bool operator==(const WatchItem&) const = default;
    };
    QList<WatchItem> watches;

signals:
    void ModifiedChanged(bool modified);
    void TitleChanged(const QString& title);
    // A new path name (open or Save As): the recent-file list takes it.
    void PathNameChanged(const QString& path);
    // The breakpoint list or the breakpoint marks changed; an open simulator
    // window refreshes.
    void BreakpointsChanged();
    void FileReadOnlyChanged(bool readOnly);
    // The text was read again from disk after another program changed it.
    void Reloaded();
    // Lines too long to lay out are shown cut (the document is then
    // read-only), or no longer.
    void LinesCutChanged(bool cut);
    void ChangedSinceBuild();
    void BuildErrorChanged();
    void RunHintsChanged();

private:
    void LoadBytes(const QByteArray& bytes, QsciScintilla::EolMode mode);
    void ReplaceText(const QByteArray& bytes);
    void Watch(const QString& path);
    void Unwatch();
    void OnDiskNotice(const QString& path);
    void CheckDisk();
    void UpdateFileReadOnly();

    std::unique_ptr<QsciScintilla> buffer_;
    QString pathName_;
    QString title_;
    QString lastError_;
    QsciScintilla::EolMode lineEnds_ = QsciScintilla::EolWindows;
    // The views showing the text, for their carets across a reload.
    mutable QList<QPointer<QsciScintilla>> views_;
    // What the file held when this document last read or wrote it.
    QByteArray diskDigest_;
    QString watchedPath_;
    QTimer diskCheck_;
    bool diskMissing_ = false;
    // The file was deleted: the text is unsaved whatever its save point says.
    bool keptUnsaved_ = false;
    bool watchingFolder_ = false;
    bool fileReadOnly_ = false;
    bool checkingDisk_ = false;
    bool recheckDisk_ = false;

    std::optional<BuildError> buildError_;
    QList<BuildError> runHints_;
    QMap<int, BreakpointCondition> conditions_;
    void ShiftConditions(int position, int linesAdded);
    // The whole file while its long lines are shown cut; null otherwise.
    QByteArray fullText_;

    Machine machine_;
    Kit kit_{machine_};
    Assembler parser_{machine_};
    DebugInfo debugData_;
    // Last: a run still in progress ends before anything it uses goes away.
    RunController runControl_{machine_, *this};
};
