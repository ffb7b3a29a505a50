/*
 * SourceDocument keeps a source file's bytes in a QsciScintilla buffer of its own, whose document
 * every view attached by AttachView shares. Opening reads the file through ReadRegularFile into
 * LoadBytes, and saving goes through DoSave and OnSaveDocument to WriteFileAtomically. Breakpoint
 * marks, their conditions and the watches are stored in QSettings under keys built from the path:
 * they are restored on open and stored on save's path change and destruction. A file with an
 * overlong line is shown cut and read-only while fullText_ keeps it whole for Text(). One shared,
 * reference-counted QFileSystemWatcher feeds a debounced CheckDisk, which compares SHA-256 digests
 * and reloads through ReplaceText.
 */
#include "session/SourceDocument.h"

#include "res/Commands.h"
#include "session/AtomicFile.h"
#include "session/FileDialogs.h"
#include "session/MessageService.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace {
// The line-end style of a file: that of its first line end; CRLF when it has
// none.
QsciScintilla::EolMode DetectLineEnds(const QByteArray& bytes) {
    // Example: "a\r\nb" has r=1 before i=2 and bytes[2] is LF, so the style is EolWindows.
    // "a\rb\n" has r=1 before i=3 followed by 'b', so it is EolMac. Empty input finds neither and
    // gives EolWindows.
    const qsizetype i = bytes.indexOf('\n');
    const qsizetype r = bytes.indexOf('\r');
    // A CR counts only when it comes before the first LF or there is no LF at all.
    if (r >= 0 && (i < 0 || r < i))
        return r + 1 < bytes.size() && bytes[r + 1] == '\n' ? QsciScintilla::EolWindows
                                                            : QsciScintilla::EolMac;
    if (i >= 0) return QsciScintilla::EolUnix;
    return QsciScintilla::EolWindows;
}

// The markers of the mark word bits LINE_BREAKPOINT_OFF and LINE_BREAKPOINT.
constexpr int BreakpointOffMarker = 17;
constexpr int BreakpointMarker = 18;
constexpr const char* BreakpointSection = "Breakpoints";

// Percent-encoding turns each '/' of the path into %2F, so QSettings does not split the path into
// groups. For example, "/src/a.s" becomes "Breakpoints/%2Fsrc%2Fa.s".
QString BreakpointKey(const QString& path, const char* section = BreakpointSection) {
    return QLatin1String(section) + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(path));
}
// Beside the marks, so that the marks' own entries keep their form.
constexpr const char* ConditionSection = "BreakpointConditions";
constexpr const char* WatchSection = "Watches";

// An empty list removes the key, so files without marks leave no entries behind.
template <class List> void StoreList(const QString& key, const List& list) {
    QSettings settings;
    if (list.isEmpty())
        settings.remove(key);
    else
        settings.setValue(key, list);
}

// Lines longer than the assembler reads as one line are shown cut: laying
// out a line of megabytes would take the editor seconds at every key.
// The end of the line that starts at from: its first CR or LF, or the end.
const char* LineEnd(const char* from, const char* end) {
    // Returns end when the rest holds no line end.
    return std::find_if(from, end, [](char c) { return c == '\n' || c == '\r'; });
}

// Each CR and each LF ends a segment, so CRLF yields an extra empty segment of length 0, which
// never counts as long. A last line without a line end ends at end, and start then passes end,
// which stops the loop.
bool HasOverlongLine(const QByteArray& bytes) {
    const char* end = bytes.constData() + bytes.size();
    for (const char* start = bytes.constData(); start < end;) {
        const char* stop = LineEnd(start, end);
        if (stop - start > SourceDocument::MaxShownLine) return true;
        start = stop + 1;
    }
    return false;
}

// Used only for comparison: the digest of the bytes last loaded or saved is checked against the
// disk's bytes on each notice.
QByteArray Digest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// One watcher for every document: each instance costs an inotify handle, of
// which a user has few. Paths are counted, as two documents may watch one.
QFileSystemWatcher& Watcher() {
    // The QPointer empties if the watcher is destroyed with qApp, so a later call makes a new one
    // instead of using a dangling pointer.
    static QPointer<QFileSystemWatcher> watcher;
    if (!watcher) watcher = new QFileSystemWatcher(qApp);
    return *watcher;
}
// The number of holders of each watched path: a file is counted by Watch, a folder by HoldWatch.
QHash<QString, int>& WatchCounts() {
    static QHash<QString, int> counts;
    return counts;
}
} // namespace

// The list keeps a reference to the machine member, which it uses only after
// construction.
SourceDocument::SourceDocument(QObject* parent)
    : QObject(parent), BreakpointList(machine_), buffer_(std::make_unique<QsciScintilla>()) {
    // Single-byte mode makes Scintilla positions equal byte offsets, which ReplaceText relies on
    // when it uses byte indices as target positions.
    buffer_->setUtf8(false);
    buffer_->setEolMode(QsciScintilla::EolWindows);
    // Forwards IsModified rather than the buffer's flag, so keptUnsaved_ is reported too.
    connect(buffer_.get(), &QsciScintilla::modificationChanged, this,
            [this](bool) { emit ModifiedChanged(IsModified()); });
    // Only insertions and deletions can add or remove lines, so only they move conditions.
    connect(buffer_.get(), &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int, int linesAdded) {
                if (type &
                    (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT))
                    ShiftConditions(position, linesAdded);
            });
    // Editors that replace a file write it in several steps: look once they
    // are done.
    diskCheck_.setSingleShot(true);
    // Each notice restarts the timer, so a burst of notices yields one CheckDisk 50 ms after the
    // last.
    diskCheck_.setInterval(50);
    connect(&diskCheck_, &QTimer::timeout, this, &SourceDocument::CheckDisk);
    connect(&Watcher(), &QFileSystemWatcher::fileChanged, this, &SourceDocument::OnDiskNotice);
    connect(&Watcher(), &QFileSystemWatcher::directoryChanged, this, &SourceDocument::OnDiskNotice);
    machine_.Reset();
}

// The marks are stored while the buffer still holds them; Unwatch then gives back this document's
// watch counts.
SourceDocument::~SourceDocument() {
    StoreBreakpointMarks();
    Unwatch();
}

void SourceDocument::SetChangedSinceBuild(bool changed) {
    // Emits only on a real change.
    if (changed == changedSinceBuild) return;
    changedSinceBuild = changed;
    emit ChangedSinceBuild();
}

void SourceDocument::SetLastBuildError(std::optional<BuildError> error) {
    // Emits on every call, even when the error is unchanged.
    buildError_ = std::move(error);
    emit BuildErrorChanged();
}

void SourceDocument::SetRunHints(QList<BuildError> hints) {
    // Two empty lists emit nothing; any other call emits, even when the hints are the same.
    if (hints.isEmpty() && runHints_.isEmpty()) return;
    runHints_ = std::move(hints);
    emit RunHintsChanged();
}

void SourceDocument::StoreBreakpointMarks() const {
    if (pathName_.isEmpty()) return;
    QStringList marks;
    constexpr int mask = (1 << BreakpointOffMarker) | (1 << BreakpointMarker);
    // SCI_MARKERNEXT returns the next line at or after the start that has any marker in the mask,
    // or -1, which ends the loop.
    for (long line = buffer_->SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, 0L, mask); line >= 0;
         line = buffer_->SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, line + 1, mask)) {
        const long flags = buffer_->SendScintilla(QsciScintillaBase::SCI_MARKERGET, line);
        marks.append(flags & (1 << BreakpointOffMarker) ? QStringLiteral("%1 off").arg(line)
                                                        : QString::number(line));
    }
    StoreList(BreakpointKey(pathName_), marks);
    // "LINE<tab>HITS<tab>CONDITION"
    QStringList conditions;
    // QMap iterates in ascending line order, so entries are stored sorted.
    for (auto it = conditions_.begin(); it != conditions_.end(); ++it)
        conditions.append(QStringLiteral("%1\t%2\t%3")
                              .arg(it.key())
                              .arg(it.value().hitTarget)
                              .arg(it.value().text));
    StoreList(BreakpointKey(pathName_, ConditionSection), conditions);
    // "FORMAT<tab>EXPRESSION"
    QStringList shown;
    for (const WatchItem& w : watches)
        if (!w.text.isEmpty()) shown.append(QStringLiteral("%1\t%2").arg(w.format).arg(w.text));
    StoreList(BreakpointKey(pathName_, WatchSection), shown);
}

// Entries that do not parse or lie past the current last line are skipped, so the buffer must
// already hold the file's text when this runs.
void SourceDocument::RestoreBreakpointMarks() {
    if (pathName_.isEmpty()) return;
    const QStringList marks = QSettings().value(BreakpointKey(pathName_)).toStringList();
    const int lines = buffer_->lines();
    for (const QString& mark : marks) {
        bool ok = false;
        // For "12 off", section 0 is "12" and section 1 onward is "off"; a plain "12" has an empty
        // section 1 and gives an enabled mark.
        const int line = mark.section(QLatin1Char(' '), 0, 0).toInt(&ok);
        // The file may have changed since: a mark past its end goes.
        if (!ok || line < 0 || line >= lines) continue;
        const bool off = mark.section(QLatin1Char(' '), 1) == QLatin1String("off");
        buffer_->SendScintilla(QsciScintillaBase::SCI_MARKERADD, line,
                               static_cast<long>(off ? BreakpointOffMarker : BreakpointMarker));
    }
    // Cleared first so that conditions of a previously open file do not remain.
    conditions_.clear();
    const QSettings settings;
    for (const QString& entry :
         settings.value(BreakpointKey(pathName_, ConditionSection)).toStringList()) {
        bool lineOk = false, hitsOk = false;
        const int line = entry.section(QLatin1Char('\t'), 0, 0).toInt(&lineOk);
        const unsigned hits = entry.section(QLatin1Char('\t'), 1, 1).toUInt(&hitsOk);
        if (!lineOk || !hitsOk || line < 0 || line >= lines) continue;
        // Section 2 onward is taken to the end, so a condition containing tabs is read back whole.
        SetConditionOfLine(line, {entry.section(QLatin1Char('\t'), 2), hits});
    }
    watches.clear();
    for (const QString& entry :
         settings.value(BreakpointKey(pathName_, WatchSection)).toStringList()) {
        bool ok = false;
        const int format = entry.section(QLatin1Char('\t'), 0, 0).toInt(&ok);
        // Likewise, the expression is everything after the first tab; an entry whose format is not
        // a number is dropped.
        if (ok) watches.append({entry.section(QLatin1Char('\t'), 1), format});
    }
}

void SourceDocument::SetConditionOfLine(int line, const BreakpointCondition& condition) {
    // A blank text with hit target 0 means no condition and removes the line's entry; any other
    // value is stored trimmed.
    if (condition.text.trimmed().isEmpty() && condition.hitTarget == 0)
        conditions_.remove(line);
    else
        conditions_.insert(line, {condition.text.trimmed(), condition.hitTarget});
}

// Lines inserted or deleted: the conditions below move with their lines; a
// condition on a deleted line goes with its mark to the line that remains.
void SourceDocument::ShiftConditions(int position, int linesAdded) {
    // Nothing moves when the line count is unchanged, so edits within a line leave conditions
    // alone.
    if (linesAdded == 0 || conditions_.isEmpty()) return;
    const int from =
        static_cast<int>(buffer_->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, position));
    // Lines inserted at a line's start push that line's mark down too.
    const bool atStart =
        linesAdded > 0 &&
        buffer_->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, from) == position;
    QMap<int, BreakpointCondition> moved;
    for (auto it = conditions_.begin(); it != conditions_.end(); ++it) {
        int line = it.key();
        if (line > from || (atStart && line == from)) line = std::max(from, line + linesAdded);
        // When several conditions land on one line, the one from the lowest original line is kept,
        // because iteration is ascending.
        if (!moved.contains(line)) moved.insert(line, it.value());
    }
    conditions_ = std::move(moved);
}

// Snapshots the parser's current symbols; conditions compiled later do not see symbols added after
// this call.
WatchSymbols SourceDocument::ProgramSymbols() const {
    WatchSymbols symbols;
    const SymbolTable& table = parser_.Symbols();
    for (int i = 0; i < table.Count(); ++i)
        symbols.emplace(table.Name(i), table.Value(i));
    return symbols;
}

std::shared_ptr<const WatchExpression> SourceDocument::CompileCondition(const QString& text) const {
    // A blank text yields no expression, meaning no condition; a failure to compile throws the
    // WatchExpressionError to the caller.
    if (text.trimmed().isEmpty()) return nullptr;
    WatchExpressionError error;
    auto e = WatchExpression::Compile(text.toStdString(), ProgramSymbols(), error);
    if (!e) throw error;
    return std::make_shared<const WatchExpression>(std::move(*e));
}

bool SourceDocument::OnNewDocument(const QString& untitledTitle) {
    // Starts an empty buffer with CRLF line ends and no file, so later saves go through Save As.
    LoadBytes({}, QsciScintilla::EolWindows);
    Unwatch();
    pathName_.clear();
    SetTitle(untitledTitle);
    return true;
}

bool SourceDocument::OnOpenDocument(const QString& path) {
    lastError_.clear();
    QByteArray bytes;
    // On failure lastError_ holds the reason and the buffer is emptied, so no text from an earlier
    // file is left.
    if (!ReadRegularFile(path, &bytes, &lastError_)) {
        DeleteContents();
        return false;
    }
    LoadBytes(bytes, DetectLineEnds(bytes));
    // The path must be set before the marks are restored, since the settings keys are built from
    // pathName_.
    SetPathName(path);
    RemoveStaleTemporaries(pathName_);
    RestoreBreakpointMarks();
    Watch(pathName_);
    // The digest is set after Watch, because Watch on a new path calls Unwatch, which clears
    // diskDigest_.
    diskDigest_ = Digest(bytes);
    return true;
}

bool SourceDocument::OnSaveDocument(const QString& path) {
    lastError_.clear();
    // Text() returns the whole file even when lines are shown cut, so saving never writes the cut
    // text.
    const QByteArray bytes = Text();
    if (!WriteFileAtomically(path, bytes, &lastError_)) return false;
    RemoveStaleTemporaries(path);
    SetModifiedFlag(false);
    // The notice of this write finds the file as written and does nothing.
    Watch(QFileInfo(path).absoluteFilePath());
    // As in opening, set after Watch; the file exists again, so it is no longer reported as
    // missing.
    diskDigest_ = Digest(bytes);
    diskMissing_ = false;
    return true;
}

void SourceDocument::DeleteContents() {
    // Keeps the current line-end style for whatever text comes next.
    LoadBytes({}, lineEnds_);
}

void SourceDocument::LoadBytes(const QByteArray& bytes, QsciScintilla::EolMode mode) {
    // The previous cut state, so that LinesCutChanged is emitted only when it changes.
    const bool wasCut = !fullText_.isNull();
    // A read-only Scintilla document ignores clearing and appending, so the buffer is made
    // writable first.
    buffer_->setReadOnly(false);
    buffer_->SendScintilla(QsciScintillaBase::SCI_ANNOTATIONCLEARALL);
    buffer_->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    fullText_ = QByteArray();
    if (HasOverlongLine(bytes)) {
        // The file itself is kept whole for saving; the text shows each long
        // line's start with a note under it, read-only so nothing is lost.
        fullText_ = bytes;
        QByteArray shown;
        QList<QPair<int, qsizetype>> cut; // line, characters not shown
        int line = 0;
        qsizetype start = 0;
        const char* data = bytes.constData();
        // The loop rebuilds the text line by line and keeps each line's line end unchanged. A line
        // of MaxShownLine+5 characters keeps its first MaxShownLine characters and records (line,
        // 5).
        while (start < bytes.size()) {
            const qsizetype end = LineEnd(data + start, data + bytes.size()) - data;
            const qsizetype length = end - start;
            shown.append(bytes.constData() + start, std::min<qsizetype>(length, MaxShownLine));
            if (length > MaxShownLine) cut.append({line, length - MaxShownLine});
            qsizetype next = end;
            // CRLF is consumed as one line end, and a lone CR or LF as one each. So "\n\r" counts
            // as two line ends, as Scintilla counts them.
            if (next < bytes.size() && bytes[next] == '\r') ++next;
            if (next < bytes.size() && bytes[next] == '\n') ++next;
            shown.append(bytes.constData() + end, next - end);
            // A last line without a line end adds no line.
            if (next > end) ++line;
            start = next;
        }
        // The length is passed explicitly, so NUL bytes inside the text are copied as well.
        buffer_->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                               static_cast<unsigned long>(shown.size()), shown.constData());
        for (const auto& [cutLine, hidden] : cut) {
            const QByteArray note =
                QStringLiteral("... %1 more characters not shown: lines longer than %2 "
                               "characters are shown cut, and the file is read-only here.")
                    .arg(hidden)
                    .arg(MaxShownLine)
                    .toLatin1();
            buffer_->SendScintilla(QsciScintillaBase::SCI_ANNOTATIONSETTEXT,
                                   static_cast<unsigned long>(cutLine), note.constData());
        }
    } else if (!bytes.isEmpty()) {
        buffer_->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                               static_cast<unsigned long>(bytes.size()), bytes.constData());
    }
    // Loading cannot be undone back to the previous text.
    buffer_->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    // Read-only exactly when lines are shown cut, since edits there could not be mapped back to
    // fullText_.
    buffer_->setReadOnly(!fullText_.isNull());
    if (wasCut != !fullText_.isNull()) emit LinesCutChanged(!fullText_.isNull());
    lineEnds_ = mode;
    buffer_->setEolMode(mode);
    // Clears both the buffer's flag and keptUnsaved_: freshly loaded text is never unsaved.
    SetModifiedFlag(false);
}

void SourceDocument::SetModifiedFlag(bool modified) {
    const bool before = IsModified();
    // keptUnsaved_ records "modified" only when it is asked for while the buffer itself reports
    // unmodified, as when the file was deleted on disk. Passing false clears both flags.
    keptUnsaved_ = modified && !buffer_->isModified();
    if (!modified) buffer_->setModified(false);
    // Emits only when the combined state actually changes.
    if (IsModified() != before) emit ModifiedChanged(IsModified());
}

void SourceDocument::AttachView(QsciScintilla& view) const {
    // Views are held by QPointer; destroyed ones have become null and are dropped here.
    views_.removeAll(nullptr);
    if (!views_.contains(&view)) views_.append(&view);
    // setDocument gives the document the view's end-of-line mode: set ours
    // again afterwards.
    view.setDocument(buffer_->document());
    // The view must also be in single-byte mode, so its positions agree with the buffer's byte
    // offsets.
    view.setUtf8(false);
    view.setEolMode(lineEnds_);
    // Notes under cut lines.
    view.setAnnotationDisplay(QsciScintilla::AnnotationBoxed);
}

QByteArray SourceDocument::Text() const {
    if (!fullText_.isNull()) return fullText_;
    const long length = buffer_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    // SCI_GETTEXT writes a terminating NUL, hence the extra byte, which the resize removes.
    QByteArray bytes(length + 1, '\0');
    buffer_->SendScintilla(QsciScintillaBase::SCI_GETTEXT, static_cast<unsigned long>(length + 1),
                           bytes.data());
    bytes.resize(length);
    return bytes;
}

void SourceDocument::SetPathName(const QString& path) {
    // Stored absolute so that settings keys and watcher paths are the same however the file was
    // named.
    pathName_ = QFileInfo(path).absoluteFilePath();
    SetTitle(QFileInfo(pathName_).fileName());
    emit PathNameChanged(pathName_);
}

void SourceDocument::SetTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    emit TitleChanged(title_);
}

QFont SourceDocument::SourceFont() const {
    QFont font;
    // The families are tried in order; the TypeWriter hint picks some monospace font when none of
    // them is installed.
    font.setFamilies({QStringLiteral("Courier"), QStringLiteral("Courier New"),
                      QStringLiteral("Nimbus Mono PS"), QStringLiteral("Liberation Mono"),
                      QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setWeight(QFont::Normal);
    font.setPointSize(10);
    return font;
}

bool SourceDocument::DoSave(const QString& path) {
    QString target = path;
    // Saving writes a new file and renames it over the old one, which the
    // folder's permission alone allows: a file the user may not write is
    // refused here and saved under another name instead.
    if (!target.isEmpty() && QFileInfo::exists(target) && !MayWriteFile(target)) {
        ErrorBox(QStringLiteral("%1 is read-only: you may not write to it.\n"
                                "Save it under another name.")
                     .arg(QFileInfo(target).absoluteFilePath()));
        target.clear();
    }
    if (target.isEmpty()) {
        QString suggested = pathName_;
        // An untitled document suggests its title plus the source extension.
        if (suggested.isEmpty()) suggested = title_ + QLatin1String(FileDialogs::SourceExtension);
        target = FileDialogs::GetSaveFileName(QApplication::activeWindow(),
                                              QStringLiteral("Save As"), suggested);
        if (target.isEmpty()) return false;
    }
    const qint64 size = Text().size();
    // Shifting MaxReadBytes right by 20 gives the limit in MiB for the message. The default answer
    // is No, so dismissing the box does not save.
    if (size > MaxReadBytes &&
        Messages::Show(QApplication::activeWindow(), QMessageBox::Warning,
                       QStringLiteral("Orvanta"),
                       QStringLiteral("%1 would be %2 bytes: Orvanta opens and assembles files of "
                                      "at most %3 MiB, so it could not open this file again.\n"
                                      "Save it anyway?")
                           .arg(QFileInfo(target).fileName())
                           .arg(size)
                           .arg(MaxReadBytes >> 20),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    if (!OnSaveDocument(target)) {
        ErrorBox(QStringLiteral("Failed to save document.\n%1").arg(lastError_));
        return false;
    }
    // The path and title change only after a successful write.
    SetPathName(target);
    return true;
}

// True when closing may go on: nothing to save, a save that succeeded, or No. Cancel and closing
// the box give false.
bool SourceDocument::SaveModified() {
    if (!IsModified()) return true;
    const auto answer =
        Messages::Show(QApplication::activeWindow(), QMessageBox::Warning,
                       QStringLiteral("Orvanta"), QStringLiteral("Save changes to %1?").arg(title_),
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    switch (answer) {
    case QMessageBox::Yes:
        return DoFileSave();
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

bool SourceDocument::CanCloseDocument() {
    if (!SaveModified()) return false;
    // While the simulator is open the document stays open; its window is brought to the front
    // instead. The save question has already been asked by then.
    if (simulatorOpen) {
        if (simulatorWindow) {
            simulatorWindow->show();
            simulatorWindow->raise();
            simulatorWindow->activateWindow();
        }
        return false;
    }
    return true;
}

bool SourceDocument::HandleCommand(int id) {
    switch (id) {
    // Both commands report themselves as handled, whether or not the save succeeded.
    case ID_FILE_SAVE:
        DoFileSave();
        return true;
    case ID_FILE_SAVE_AS:
        DoSave(QString());
        return true;
    default:
        return false;
    }
}

std::optional<bool> SourceDocument::IsCommandEnabled(int id) {
    switch (id) {
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
        return true;
    default:
        // std::nullopt means the command is not this document's, so another handler decides.
        return std::nullopt;
    }
}

// ---------------------------------------------------------------------------
// The file on disk

namespace {
void HoldWatch(const QString& path) {
    // The watcher is asked only for the first holder of a path.
    if (WatchCounts()[path]++ == 0) Watcher().addPath(path);
}
void ReleaseWatch(const QString& path) {
    auto it = WatchCounts().find(path);
    // A path nobody holds is ignored, so an extra release cannot underflow the count.
    if (it == WatchCounts().end()) return;
    if (--*it > 0) return;
    WatchCounts().erase(it);
    Watcher().removePath(path);
}
} // namespace

void SourceDocument::Watch(const QString& path) {
    if (path != watchedPath_) {
        Unwatch();
        watchedPath_ = path;
        // The file's own count is raised directly rather than through HoldWatch, because addPath
        // runs below on every call.
        ++WatchCounts()[path];
    }
    // A replaced or deleted file drops out of the watcher: add it again, and
    // watch its folder while it is missing, to see it come back.
    const QString folder = QFileInfo(path).absolutePath();
    const bool missing = !QFileInfo::exists(path);
    // Re-adding an existing file picks it up again after a replace removed it from the watcher.
    if (!missing) Watcher().addPath(path);
    // watchingFolder_ ensures this document holds its folder at most once. A deleted file holds
    // the folder; when the file comes back, the next Watch releases it.
    if (missing && !watchingFolder_) HoldWatch(folder);
    if (!missing && watchingFolder_) ReleaseWatch(folder);
    watchingFolder_ = missing;
    UpdateFileReadOnly();
}

void SourceDocument::Unwatch() {
    // Stops a pending check so that no CheckDisk runs for the old path.
    diskCheck_.stop();
    if (watchedPath_.isEmpty()) return;
    ReleaseWatch(watchedPath_);
    if (watchingFolder_) ReleaseWatch(QFileInfo(watchedPath_).absolutePath());
    watchingFolder_ = false;
    watchedPath_.clear();
    diskDigest_.clear();
    diskMissing_ = false;
    if (fileReadOnly_) {
        fileReadOnly_ = false;
        emit FileReadOnlyChanged(false);
    }
}

void SourceDocument::OnDiskNotice(const QString& path) {
    if (watchedPath_.isEmpty()) return;
    // Every document hears the shared watcher, so only notices for its own file or that file's
    // folder start the timer.
    if (path == watchedPath_ || path == QFileInfo(watchedPath_).absolutePath()) diskCheck_.start();
}

void SourceDocument::UpdateFileReadOnly() {
    // A missing file is not treated as read-only; only an existing file the user may not write is.
    const bool readOnly =
        !watchedPath_.isEmpty() && QFileInfo::exists(watchedPath_) && !MayWriteFile(watchedPath_);
    if (readOnly == fileReadOnly_) return;
    fileReadOnly_ = readOnly;
    emit FileReadOnlyChanged(readOnly);
}

void SourceDocument::CheckDisk() {
    if (watchedPath_.isEmpty()) return;
    // A box below waits for the user; a notice meanwhile is looked at after.
    if (checkingDisk_) {
        recheckDisk_ = true;
        return;
    }
    // Re-adds the file or its folder to the watcher, since a replace or delete removed the file
    // from it.
    Watch(watchedPath_);
    QByteArray bytes;
    bool missing = false;
    // Never blocks: a path that became a FIFO or a device is not read.
    const bool read = ReadRegularFile(watchedPath_, &bytes, nullptr, &missing);
    checkingDisk_ = true;
    if (!read) {
        // A deletion is reported once. Clearing the digest makes a file that comes back count as
        // changed, and since the text is now marked modified, the user is asked before it is
        // reloaded.
        if (missing && !diskMissing_) {
            diskMissing_ = true;
            diskDigest_.clear();
            SetModifiedFlag(true);
            Messages::Show(QApplication::activeWindow(), QMessageBox::Warning,
                           QStringLiteral("Orvanta"),
                           QStringLiteral("%1 was deleted on disk. Its text is kept as unsaved "
                                          "changes.")
                               .arg(title_));
        }
    } else {
        diskMissing_ = false;
        const QByteArray digest = Digest(bytes);
        if (digest != diskDigest_) {
            // The digest is updated even when the user declines, so the same disk content is not
            // asked about again.
            diskDigest_ = digest;
            // Unmodified text is reloaded without asking.
            bool reload = !IsModified();
            if (!reload)
                reload = Messages::Show(QApplication::activeWindow(), QMessageBox::Warning,
                                        QStringLiteral("Orvanta"),
                                        QStringLiteral("%1 was changed on disk. Reload it and "
                                                       "lose your changes?")
                                            .arg(title_),
                                        QMessageBox::Yes | QMessageBox::No,
                                        QMessageBox::No) == QMessageBox::Yes;
            // The user's answer defaults to No, so only an explicit Yes discards the changes.
            if (reload) ReplaceText(bytes);
        }
    }
    checkingDisk_ = false;
    if (recheckDisk_) {
        recheckDisk_ = false;
        // A notice that arrived while a box was open gets its own check afterwards.
        diskCheck_.start();
    }
}

void SourceDocument::ReplaceText(const QByteArray& bytes) {
    // Cut lines are laid out afresh from the whole file.
    if (!fullText_.isNull() || HasOverlongLine(bytes)) {
        LoadBytes(bytes, DetectLineEnds(bytes));
        emit Reloaded();
        return;
    }
    struct Caret {
        QPointer<QsciScintilla> view;
        int line = 0;
        int index = 0;
    };
    QList<Caret> carets;
    // Carets are saved before the text changes, so each view can be put back on its line
    // afterwards.
    for (const QPointer<QsciScintilla>& view : views_) {
        if (!view) continue;
        Caret c{view};
        view->getCursorPosition(&c.line, &c.index);
        carets.append(c);
    }
    // Only the part that differs is replaced, so the marks of the lines
    // around it (breakpoints, bookmarks) stay where they are.
    const QByteArray old = Text();
    const qsizetype shorter = std::min(old.size(), bytes.size());
    qsizetype head = 0;
    // head counts the leading bytes that both texts share.
    while (head < shorter && old[head] == bytes[head])
        ++head;
    qsizetype tail = 0;
    // tail is capped at shorter-head, so the shared head and tail never overlap. For example, old
    // "abcXYZdef" and new "abcQdef" give head 3 and tail 3, so "XYZ" is replaced by "Q". Old "aa"
    // and new "aaa" give head 2 and tail 0, so "a" is inserted at 2.
    while (tail < shorter - head && old[old.size() - 1 - tail] == bytes[bytes.size() - 1 - tail])
        ++tail;
    const QByteArray middle = bytes.mid(head, bytes.size() - head - tail);

    const bool readOnly = buffer_->isReadOnly();
    // Writable for the replacement, and restored afterwards to what it was.
    buffer_->setReadOnly(false);
    buffer_->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, static_cast<long>(head));
    buffer_->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND,
                           static_cast<long>(old.size() - tail));
    buffer_->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET,
                           static_cast<unsigned long>(middle.size()), middle.constData());
    // The reload cannot be undone.
    buffer_->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    buffer_->setReadOnly(readOnly);
    lineEnds_ = DetectLineEnds(bytes);
    buffer_->setEolMode(lineEnds_);
    SetModifiedFlag(false);

    // Each view stays on its caret line (the last one when the text got
    // shorter), at the same column where the line is long enough.
    for (const Caret& c : carets) {
        if (!c.view) continue;
        c.view->setEolMode(lineEnds_);
        // Each view is clamped to its last line when the text got shorter, and std::max keeps the
        // upper bound from going below 0.
        const int line = std::clamp(c.line, 0, std::max(c.view->lines() - 1, 0));
        const long start = c.view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
        const long end = c.view->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
        // The column is capped at the line's length, so a caret past the end of a shorter line
        // lands at its end.
        c.view->setCursorPosition(line, static_cast<int>(std::min<long>(c.index, end - start)));
    }
    emit Reloaded();
}

#include "moc_SourceDocument.cpp"
