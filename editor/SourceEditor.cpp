#include "editor/SourceEditor.h"

#include "asm/Build.h"
#include "core/Machine.h"
#include "debuginfo/DebugInfo.h"
#include "diag/Diagnostic.h"
#include "editor/EditorPreferences.h"
#include "editor/FindReplaceDialog.h"
#include "editor/PreferencesDialog.h"
#include "editor/SourceLexer.h"
#include "isa/Keywords.h"
#include "res/Commands.h"
#include "session/DebugChannel.h"
#include "session/KitDeviceSettings.h"
#include "session/MessageService.h"
#include "session/PrintSetup.h"
#include "session/RunCommands.h"
#include "session/SourceDocument.h"
#include "session/StatusBar.h"
#include "session/Theme.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciprinter.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

namespace {

// Marker numbers. The mark word bits are markers 0..18 and never draw by
// themselves; what a line shows is derived from them into the display
// markers, so that the margin shows only the first mark in priority order.
constexpr int MarkerExecutionBack = 19;
// The marker whose bit is LINE_EXECUTION in the mark word.
constexpr int ExecutionMarker = 16;
static_assert(1u << ExecutionMarker == LINE_EXECUTION);
constexpr int MarkerBreakpointBack = 20;
constexpr int MarkerArrow = 21;
constexpr int MarkerHollowCircle = 22;
constexpr int MarkerFilledCircle = 23;
constexpr int MarkerBookmark = 24;
constexpr std::uint32_t MarkWordMask = 0x0007FFFF;
constexpr std::uint32_t DisplayMask = 0x01F80000;
constexpr std::uint32_t BookmarkMask = 0x000007FF;
constexpr int MarkMargin = 1;
constexpr int LineNumberMargin = 2;
constexpr int MarkedTextIndicator = 8;

QImage MarkerImage(int which) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    switch (which) {
    case MarkerArrow: {
        const QPointF arrow[] = {{1, 5}, {8, 5}, {8, 1}, {15, 8}, {8, 15}, {8, 11}, {1, 11}};
        p.setPen(QPen(QColor(96, 96, 0), 1));
        p.setBrush(QColor(255, 255, 0));
        p.drawPolygon(arrow, 7);
        break;
    }
    case MarkerHollowCircle:
        p.setPen(QPen(QColor(255, 0, 0), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 12, 12));
        break;
    case MarkerFilledCircle:
        p.setPen(QPen(QColor(96, 0, 0), 1));
        p.setBrush(QColor(160, 0, 0));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        break;
    case MarkerBookmark:
        p.setPen(QPen(QColor(0, 0, 96), 1));
        p.setBrush(QColor(64, 128, 255));
        p.drawRoundedRect(QRectF(2.5, 3.5, 11, 9), 2, 2);
        break;
    }
    return image;
}

// Keeps the wait cursor up for one scope.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { Release(); }
    void Release() {
        if (active_) QApplication::restoreOverrideCursor();
        active_ = false;
    }

private:
    bool active_ = true;
};

// Typing after this long a pause starts a new undo step.
constexpr qint64 UndoPauseMs = 1000;

constexpr const char* BuildRefusedText =
    "The simulator window shows the program as last built: Build is off while it is open. "
    "Debug > Restart builds again.";

constexpr const char* ChangedWhileOpenText =
    "The simulator window shows the program as last built, not the changed source. "
    "Debug > Restart builds again.";

bool ClipboardHasText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}

} // namespace

SourceEditor::SourceEditor(SourceDocument* doc, DebugChannel& debug, QWidget* parent)
    : QsciScintilla(parent), doc_(doc), debug_(debug), lexer_(new SourceLexer(this)) {
    // The document keeps the code page and line-end mode of the shared text.
    if (doc_) doc_->AttachView(*this);
    setMinimumSize(30, 30);
    setLexer(lexer_);
    ApplyFont();
    setMarginLineNumbers(0, false);
    setMarginWidth(0, 0);
    // Line numbers go between the marks and the text, so the mark margin
    // keeps its place at the left edge.
    setMarginType(LineNumberMargin, QsciScintilla::NumberMargin);
    setMarginMarkerMask(LineNumberMargin, 0);
    setMarginSensitivity(LineNumberMargin, false);
    setMarginType(MarkMargin, QsciScintilla::SymbolMargin);
    setMarginWidth(MarkMargin, 20);
    setMarginSensitivity(MarkMargin, false);
    setMarginMarkerMask(MarkMargin,
                        static_cast<int>(MarkWordMask | DisplayMask) &
                            ~((1 << MarkerExecutionBack) | (1 << MarkerBreakpointBack)));
    SendScintilla(SCI_SETMARGINLEFT, 0, 4L);
    setTabWidth(8);
    setIndentationsUseTabs(true);
    setAutoIndent(false);
    setWrapMode(QsciScintilla::WrapNone);
    ApplyColours();
    DefineMarkers();
    setCaretLineVisible(true);
    ApplyLineNumbers();
    // Ctrl+L cut the line without a word; Ctrl+G is Go to Line instead.
    if (QsciCommand* cut = standardCommands()->find(QsciCommand::LineCut)) cut->setKey(0);

    connect(this, &QsciScintilla::cursorPositionChanged, this,
            [this](int, int) { UpdatePositionIndicator(); });
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, &SourceEditor::OnModified);
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { UpdateOverwrite(); });
    connect(&EditorPreferences::Instance(), &EditorPreferences::syntaxHighlightingChanged, this,
            [this](bool) { RedrawAll(); });
    connect(&EditorPreferences::Instance(), &EditorPreferences::lineNumbersChanged, this,
            [this](bool) { ApplyLineNumbers(); });
    connect(&EditorPreferences::Instance(), &EditorPreferences::fontChanged, this,
            [this] { ApplyFont(); });
    connect(this, &QsciScintilla::linesChanged, this, [this] { ApplyLineNumbers(); });
    connect(this, &QsciScintillaBase::SCN_ZOOM, this, [this] { ApplyLineNumbers(); });
    // READ lights for a file the user may not write, too.
    if (doc_)
        connect(doc_, &SourceDocument::FileReadOnlyChanged, this, [this](bool readOnly) {
            if (IsReporting()) StatusBar::SetReadOnly(isReadOnly() || readOnly);
        });
    RefreshDecorations();
}

SourceEditor::~SourceEditor() {
    if (findDialog_) delete findDialog_;
    StatusBar::ForgetReporter(this);
}

void SourceEditor::ApplyColours() {
    const QPalette pal = QApplication::palette();
    const bool dark = Theme::IsDark(pal);
    setPaper(SourceLexer::SchemePaper(dark));
    setColor(SourceLexer::SchemeColour(KeywordColour::Normal, dark));
    setMarginsBackgroundColor(pal.color(QPalette::Button));
    setMarginsForegroundColor(pal.color(QPalette::ButtonText));
    // Black selection on a dark paper would not show: a blue one there.
    setSelectionBackgroundColor(dark ? QColor(38, 95, 170) : QColor(0, 0, 0));
    setSelectionForegroundColor(QColor(255, 255, 255));
    setCaretForegroundColor(SourceLexer::SchemeColour(KeywordColour::Normal, dark));
    // A frame, not a fill: the execution and breakpoint lines keep their
    // colours when the caret is on them.
    setCaretLineBackgroundColor(dark ? QColor(120, 120, 130) : QColor(120, 160, 230));
    SendScintilla(SCI_SETCARETLINEFRAME, 1L);
    lexer_->ApplyScheme();
    // Below the last line the editor shows the default style's paper.
    SendScintilla(SCI_STYLESETBACK, STYLE_DEFAULT, SourceLexer::SchemePaper(dark));
    SendScintilla(SCI_STYLESETFORE, STYLE_DEFAULT,
                  SourceLexer::SchemeColour(KeywordColour::Normal, dark));
}

QFont SourceEditor::EditorFont() const {
    return EditorPreferences::Font(doc_ ? doc_->SourceFont() : SourceLexer::EditorFont());
}

void SourceEditor::ApplyFont() {
    const QFont font = EditorFont();
    lexer_->setDefaultFont(font);
    lexer_->setFont(font, -1);
    setMarginsFont(font);
    ApplyLineNumbers();
}

// The margin is as wide as the last line's number (three digits at least)
// at the current zoom.
void SourceEditor::ApplyLineNumbers() {
    if (!EditorPreferences::LineNumbers()) {
        setMarginWidth(LineNumberMargin, 0);
        return;
    }
    const int digits = std::max(3, static_cast<int>(QString::number(std::max(1, lines())).size()));
    const QByteArray sample = QByteArray(digits + 1, '9');
    const int width = static_cast<int>(SendScintilla(
        SCI_TEXTWIDTH, static_cast<unsigned long>(STYLE_LINENUMBER), sample.constData()));
    setMarginWidth(LineNumberMargin, width + 4);
}

void SourceEditor::changeEvent(QEvent* e) {
    QsciScintilla::changeEvent(e);
    if (e->type() == QEvent::PaletteChange) {
        ApplyColours();
        RedrawAll();
    }
}

void SourceEditor::wheelEvent(QWheelEvent* e) {
    if (e->modifiers() & Qt::ControlModifier) {
        const int delta = e->angleDelta().y();
        if (delta > 0)
            zoomIn();
        else if (delta < 0)
            zoomOut();
        e->accept();
        return;
    }
    QsciScintilla::wheelEvent(e);
}

void SourceEditor::DefineMarkers() {
    for (int m = 0; m <= 18; ++m)
        markerDefine(QsciScintilla::Invisible, m);
    markerDefine(QsciScintilla::Background, MarkerExecutionBack);
    setMarkerBackgroundColor(QColor(0, 128, 0), MarkerExecutionBack);
    markerDefine(QsciScintilla::Background, MarkerBreakpointBack);
    setMarkerBackgroundColor(QColor(200, 0, 0), MarkerBreakpointBack);
    for (int m : {MarkerArrow, MarkerHollowCircle, MarkerFilledCircle, MarkerBookmark})
        markerDefine(MarkerImage(m), m);

    indicatorDefine(QsciScintilla::TextColorIndicator, MarkedTextIndicator);
    setIndicatorForegroundColor(QColor(255, 255, 255), MarkedTextIndicator);
}

// ---------------------------------------------------------------------------
// Editor component operations

int SourceEditor::LineCount() const {
    return lines();
}

QByteArray SourceEditor::LineText(int line) const {
    if (line < 0 || line >= lines()) return {};
    auto* self = const_cast<SourceEditor*>(this);
    const long start = self->SendScintilla(SCI_POSITIONFROMLINE, line);
    const long end = self->SendScintilla(SCI_GETLINEENDPOSITION, line);
    QByteArray text(static_cast<int>(end - start) + 1, '\0');
    if (end > start) self->SendScintilla(SCI_GETTEXTRANGE, start, end, text.data());
    text.resize(static_cast<int>(end - start));
    return text;
}

std::uint32_t SourceEditor::LineFlags(int line) const {
    if (line < 0 || line >= lines()) return 0;
    return static_cast<std::uint32_t>(markersAtLine(line)) & MarkWordMask;
}

void SourceEditor::MarkLine(int line, std::uint32_t mark, bool on, bool exclusive) {
    if (mark == 0 || (mark & (mark - 1)) != 0 || (mark & ~MarkWordMask) != 0) return;
    if (line < 0 || line >= lines()) return;
    int marker = 0;
    while ((1u << marker) != mark)
        ++marker;
    if (on) {
        if (mark == LINE_EXECUTION && doc_) doc_->executionMarkedAt = doc_->textChanges;
        if (exclusive) markerDeleteAll(marker);
        if (!(LineFlags(line) & mark)) markerAdd(line, marker);
    } else {
        markerDelete(line, marker);
    }
    RefreshDecorations();
}

void SourceEditor::CaretPosition(int* column, int* line) const {
    int l = 0, index = 0;
    getCursorPosition(&l, &index);
    if (column) *column = index;
    if (line) *line = l;
}

int SourceEditor::LineEndPosition(int line) const {
    return static_cast<int>(
        const_cast<SourceEditor*>(this)->SendScintilla(SCI_GETLINEENDPOSITION, line));
}

void SourceEditor::MoveCaret(int column, int line) {
    if (lines() == 0) return;
    line = std::clamp(line, 0, lines() - 1);
    const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long end = LineEndPosition(line);
    long pos = start;
    for (int i = 0; i < column && pos < end; ++i)
        pos = SendScintilla(SCI_POSITIONAFTER, pos);
    SendScintilla(SCI_GOTOPOS, std::min(pos, end));
    SendScintilla(SCI_SCROLLCARET);
}

void SourceEditor::RedrawAll() {
    lexer_->styleText(0, static_cast<int>(SendScintilla(SCI_GETLENGTH)));
    viewport()->update();
}

QString SourceEditor::PositionText() const {
    int column = 0, line = 0;
    CaretPosition(&column, &line);
    return QStringLiteral("Ln %1, Col %2").arg(line + 1).arg(column + 1);
}

std::optional<QString> SourceEditor::GetHelpText(int line) const {
    if (!EditorPreferences::MiniHelp()) return std::nullopt;
    const QByteArray text = LineText(line);
    std::string_view words(text.constData(), static_cast<std::size_t>(text.size()));
    // A label before the statement: the help is the statement's.
    std::size_t i = 0;
    while (i < words.size() && (words[i] == ' ' || words[i] == '\t'))
        ++i;
    std::size_t j = i;
    while (j < words.size() &&
           (std::isalnum(static_cast<unsigned char>(words[j])) || words[j] == '_'))
        ++j;
    if (j > i && j < words.size() && words[j] == ':') words.remove_prefix(j + 1);
    const auto help = KeywordHelpText(words, KitDeviceSettings::InterruptsOn());
    if (!help) return std::nullopt;
    return QString::fromLatin1(help->data(), static_cast<qsizetype>(help->size()));
}

void SourceEditor::SetStatusText(const QString& text) {
    StatusBar::SetStatusText(text);
}

bool SourceEditor::IsReporting() const {
    // Only the active view speaks to the status bar; a view on its own (no
    // active view) does too.
    return StatusBar::IsReporter(this);
}

void SourceEditor::UpdatePositionIndicator() {
    if (!IsReporting()) return;
    int column = 0, line = 0;
    CaretPosition(&column, &line);
    StatusBar::SetCaretPosition(line + 1, column + 1);
    if (const auto help = GetHelpText(line)) SetStatusText(*help);
}

void SourceEditor::UpdateOverwrite() {
    if (overwriteMode() == overwrite_) return;
    overwrite_ = overwriteMode();
    if (IsReporting()) StatusBar::SetOverwrite(overwrite_);
}

void SourceEditor::Activate() {
    StatusBar::SetReporter(this);
    overwrite_ = overwriteMode();
    StatusBar::SetOverwrite(overwrite_);
    StatusBar::SetReadOnly(isReadOnly() || (doc_ && doc_->IsFileReadOnly()));
    UpdatePositionIndicator();
}

void SourceEditor::focusInEvent(QFocusEvent* e) {
    QsciScintilla::focusInEvent(e);
    Activate();
}

// ---------------------------------------------------------------------------
// Decorations derived from the mark words

void SourceEditor::OnModified(int, int mtype, const char*, int, int, int, int, int, int, int) {
    if (mtype & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) {
        // Changed text no longer matches the program: no line is executing.
        if (doc_) ++doc_->textChanges;
        // The simulator keeps the program built before: say so once.
        if (doc_ && !doc_->changedSinceBuild && debug_.IsSimulatorOpen()) {
            doc_->SetChangedSinceBuild(true);
            SetStatusText(QString::fromLatin1(ChangedWhileOpenText));
        }
        ScheduleDecorations();
    }
}

void SourceEditor::ScheduleDecorations() {
    // Not from inside the modification notification: the document is in the
    // middle of a change there.
    if (decorationsPending_) return;
    decorationsPending_ = true;
    QTimer::singleShot(0, this, [this] {
        decorationsPending_ = false;
        // Only a mark older than the change goes (every view of the document
        // hears of the change; a mark set since is PC's line again).
        if (doc_ && doc_->executionMarkedAt < doc_->textChanges) markerDeleteAll(ExecutionMarker);
        RefreshDecorations();
    });
}

void SourceEditor::RefreshDecorations() {
    SendScintilla(SCI_SETINDICATORCURRENT, MarkedTextIndicator);
    SendScintilla(SCI_INDICATORCLEARRANGE, 0, SendScintilla(SCI_GETLENGTH));
    constexpr int everyMark = static_cast<int>(MarkWordMask | DisplayMask);
    for (int line = markerFindNext(0, everyMark); line >= 0;
         line = markerFindNext(line + 1, everyMark)) {
        const auto all = static_cast<std::uint32_t>(markersAtLine(line));
        const std::uint32_t flags = all & MarkWordMask;
        int picture = -1;
        if (flags & LINE_EXECUTION)
            picture = MarkerArrow;
        else if (flags & LINE_BREAKPOINT_OFF)
            picture = MarkerHollowCircle;
        else if (flags & LINE_BREAKPOINT)
            picture = MarkerFilledCircle;
        else if (flags & BookmarkMask)
            picture = MarkerBookmark;
        int back = -1;
        if (flags & LINE_EXECUTION)
            back = MarkerExecutionBack;
        else if (flags & LINE_BREAKPOINT)
            back = MarkerBreakpointBack;
        for (int m = MarkerExecutionBack; m <= MarkerBookmark; ++m) {
            const bool want = m == picture || m == back;
            const bool has = all & (1u << m);
            if (want && !has) markerAdd(line, m);
            if (!want && has) markerDelete(line, m);
        }
        if (back >= 0) {
            const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
            const long end = LineEndPosition(line);
            if (end > start) SendScintilla(SCI_INDICATORFILLRANGE, start, end - start);
        }
    }
}

// ---------------------------------------------------------------------------
// Build

void SourceEditor::Build() {
    if (!doc_) return;
    if (debug_.IsSimulatorOpen()) {
        SetStatusText(QString::fromLatin1(BuildRefusedText));
        return;
    }
    // Cancel (or a save that did not happen) ends the command: building the
    // file on disk would run something the user did not ask for.
    const bool answered = std::exchange(saveAnswered_, false);
    if (doc_->IsModified() && !answered && !doc_->SaveModified()) return;
    WaitCursor wait;
    BuildOutcome outcome;
    doc_->Parser().SetDefaultOrigin(static_cast<std::uint16_t>(EditorPreferences::ProgramOrigin()));
    try {
        outcome = BuildProgram(doc_->GetMachine(), doc_->Parser(), doc_->DebugData(),
                               QFile::encodeName(doc_->GetPathName()).toStdString());
    } catch (const Diagnostic& err) {
        wait.Release();
        doc_->built = true;
        ReportBuildError(err);
        return;
    } catch (const std::exception& failure) {
        wait.Release();
        doc_->SetLastBuildError(SourceDocument::BuildError{doc_->GetPathName(), -1, -1,
                                                           QString::fromLocal8Bit(failure.what())});
        ErrorBox(QString::fromLocal8Bit(failure.what()));
        return;
    }
    wait.Release();
    doc_->built = true;
    doc_->SetChangedSinceBuild(false);
    doc_->SetLastBuildError(std::nullopt);
    SetStatusText(QStringLiteral("Ready"));
    // The program runs without its debug information; the window still opens.
    if (outcome.debugInfoError)
        ErrorBox(QString::fromLatin1(outcome.debugInfoError->GetMessage().c_str()));
    // The breakpoints before the window: it shows them, and the marks give
    // them by source line.
    SyncBreakpoints();
    debug_.OpenSimulator(*this);
}

void SourceEditor::ReportBuildError(const Diagnostic& err) {
    // Messages may carry a file name, which is in the local 8-bit encoding.
    const QString message = QString::fromLocal8Bit(err.GetMessage().c_str());
    SetStatusText(message);
    // Kept under the editor after the box and the status bar have moved on.
    if (doc_)
        doc_->SetLastBuildError(SourceDocument::BuildError{doc_->GetPathName(), err.GetLine(),
                                                           err.GetColumn(), message});
    const auto answer = Messages::Show(this, QMessageBox::Warning, QStringLiteral("8085 ZOZ"),
                                       message + QStringLiteral("\n\nPress OK to goto source"),
                                       QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    // The assembler's column can be 0 or negative at the start of a line
    // (its formula subtracts the token length); the caret then goes to the
    // line's first column, never before it.
    if (answer == QMessageBox::Ok && err.GetLine() >= 1)
        MoveCaret(std::max(err.GetColumn(), 1) - 1, err.GetLine() - 1);
}

bool SourceEditor::EnsureSimulator() {
    if (!doc_) return false;
    if (!debug_.IsSimulatorOpen()) {
        Build();
        if (!debug_.IsSimulatorOpen()) return false;
        QThread::msleep(100);
        return true;
    }
    return !doc_->RunControl().IsRunning();
}

void SourceEditor::Restart() {
    if (!debug_.IsSimulatorOpen()) return;
    // Asked while the program is still there, so that Cancel keeps it.
    if (doc_->IsModified() && !doc_->SaveModified()) return;
    saveAnswered_ = true;
    debug_.StopAndClose();
    RunWhenClosed(50);
}

void SourceEditor::GoToLine() {
    int line = 0;
    CaretPosition(nullptr, &line);
    const int count = std::max(1, LineCount());
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("goToLine"));
    dialog.setWindowTitle(QStringLiteral("Go to Line"));
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setLabelText(QStringLiteral("Line number (1 - %1):").arg(count));
    dialog.setIntRange(1, count);
    dialog.setIntValue(line + 1);
    if (dialog.exec() != QDialog::Accepted) return;
    MoveCaret(0, dialog.intValue() - 1);
    setFocus();
}

// The window closes on a queued call once its run has stopped; the fresh
// build and run follow it. Gives up after tries looks (a window that refuses
// to close keeps its program).
void SourceEditor::RunWhenClosed(int tries) {
    QTimer::singleShot(20, this, [this, tries] {
        if (debug_.IsSimulatorOpen()) {
            if (tries > 1)
                RunWhenClosed(tries - 1);
            else
                saveAnswered_ = false;
            return;
        }
        if (EnsureSimulator()) debug_.Run();
    });
}

void SourceEditor::ShowSourceLine(std::uint16_t address) {
    MoveCaret(0, doc_->DebugData().AddressToLine(address) - 1);
}

void SourceEditor::ShowExecutionLine() {
    MoveCaret(0, MarkExecutionLine());
}

// The execution mark is PC's line and no other, also when PC has none.
int SourceEditor::MarkExecutionLine() {
    return MarkExecutionLineAt(doc_->GetMachine().PC);
}

void SourceEditor::ShowExecutionLineAt(std::uint16_t pc) {
    MoveCaret(0, MarkExecutionLineAt(pc));
}

int SourceEditor::MarkExecutionLineAt(std::uint16_t pc) {
    ClearExecutionLine();
    const int line = doc_->DebugData().AddressToLine(pc) - 1;
    MarkLine(line, LINE_EXECUTION, true, true);
    return line;
}

void SourceEditor::ClearExecutionLine() {
    if (markerFindNext(0, static_cast<int>(LINE_EXECUTION)) < 0) return;
    markerDeleteAll(ExecutionMarker);
    RefreshDecorations();
}

// ---------------------------------------------------------------------------
// Find and replace

bool SourceEditor::SearchFrom(long from, long to, const QByteArray& needle, int flags,
                              bool select) {
    SendScintilla(SCI_SETSEARCHFLAGS, flags);
    SendScintilla(SCI_SETTARGETSTART, from);
    SendScintilla(SCI_SETTARGETEND, to);
    const long found = SendScintilla(SCI_SEARCHINTARGET, needle.size(), needle.constData());
    if (found < 0) return false;
    if (select) {
        const long end = SendScintilla(SCI_GETTARGETEND);
        SendScintilla(SCI_SETSEL, found, end);
        SendScintilla(SCI_SCROLLCARET);
    }
    return true;
}

bool SourceEditor::Find(const SearchOptions& options) {
    if (options.findText.isEmpty()) return false;
    options.Save();
    const QByteArray needle = textAsBytes(options.findText);
    const int flags =
        (options.matchCase ? SCFIND_MATCHCASE : 0) | (options.wholeWord ? SCFIND_WHOLEWORD : 0);
    const long length = SendScintilla(SCI_GETLENGTH);
    const long selStart = SendScintilla(SCI_GETSELECTIONSTART);
    const long selEnd = SendScintilla(SCI_GETSELECTIONEND);
    bool found = options.forward ? SearchFrom(selEnd, length, needle, flags, true) ||
                                       SearchFrom(0, selEnd, needle, flags, true)
                                 : SearchFrom(selStart, 0, needle, flags, true) ||
                                       SearchFrom(length, selStart, needle, flags, true);
    if (!found) {
        Messages::Show(this, QMessageBox::Information, QStringLiteral("Orvanta"),
                       QStringLiteral("Cannot find the string '%1'.").arg(options.findText));
    }
    return found;
}

bool SourceEditor::ReplaceCurrent(const SearchOptions& options) {
    if (options.findText.isEmpty()) return false;
    const QByteArray needle = textAsBytes(options.findText);
    const int flags =
        (options.matchCase ? SCFIND_MATCHCASE : 0) | (options.wholeWord ? SCFIND_WHOLEWORD : 0);
    const long selStart = SendScintilla(SCI_GETSELECTIONSTART);
    const long selEnd = SendScintilla(SCI_GETSELECTIONEND);
    // Replace only when the selection is itself a match.
    if (selEnd > selStart && SearchFrom(selStart, selEnd, needle, flags, false) &&
        SendScintilla(SCI_GETTARGETSTART) == selStart &&
        SendScintilla(SCI_GETTARGETEND) == selEnd) {
        const QByteArray replacement = textAsBytes(options.replaceText);
        beginUndoAction(); // each replacement is an undo step of its own
        SendScintilla(SCI_REPLACETARGET, replacement.size(), replacement.constData());
        endUndoAction();
        SendScintilla(SCI_SETSEL, selStart, selStart + replacement.size());
    }
    return Find(options);
}

int SourceEditor::ReplaceAll(const SearchOptions& options) {
    if (options.findText.isEmpty()) return 0;
    options.Save();
    const QByteArray needle = textAsBytes(options.findText);
    const QByteArray replacement = textAsBytes(options.replaceText);
    const int flags =
        (options.matchCase ? SCFIND_MATCHCASE : 0) | (options.wholeWord ? SCFIND_WHOLEWORD : 0);
    int count = 0;
    long from = 0;
    beginUndoAction();
    while (SearchFrom(from, SendScintilla(SCI_GETLENGTH), needle, flags, false)) {
        SendScintilla(SCI_REPLACETARGET, replacement.size(), replacement.constData());
        from = SendScintilla(SCI_GETTARGETEND);
        ++count;
    }
    endUndoAction();
    // The caret pane and mini help follow the caret when the view next
    // paints; bring them up to date now so that they do not cover the count.
    emit SCN_UPDATEUI(SC_UPDATE_CONTENT | SC_UPDATE_SELECTION);
    SetStatusText(QStringLiteral("%1 occurrences replaced").arg(count));
    return count;
}

void SourceEditor::FindNext(bool forward) {
    SearchOptions options = SearchOptions::Load();
    if (options.findText.isEmpty()) {
        ShowFindDialog(false);
        return;
    }
    options.forward = forward;
    Find(options);
}

FindReplaceDialog* SourceEditor::FindDialog() const {
    return findDialog_.data();
}

void SourceEditor::ShowFindDialog(bool replace) {
    if (findDialog_) delete findDialog_;
    findDialog_ = new FindReplaceDialog(this, replace);
    findDialog_->setAttribute(Qt::WA_DeleteOnClose);
    if (hasSelectedText() && !selectedText().contains(QLatin1Char('\n')))
        findDialog_->FindEdit()->setText(selectedText());
    findDialog_->show();
    findDialog_->raise();
    findDialog_->activateWindow();
}

// ---------------------------------------------------------------------------
// Bookmarks

void SourceEditor::ToggleBookmark() {
    int line = 0;
    CaretPosition(nullptr, &line);
    MarkLine(line, LINE_BOOKMARK, !(LineFlags(line) & LINE_BOOKMARK));
}

void SourceEditor::NextBookmark() {
    int line = 0;
    CaretPosition(nullptr, &line);
    int found = markerFindNext(line + 1, LINE_BOOKMARK);
    if (found < 0) found = markerFindNext(0, LINE_BOOKMARK);
    if (found >= 0) MoveCaret(0, found);
}

void SourceEditor::PreviousBookmark() {
    int line = 0;
    CaretPosition(nullptr, &line);
    int found = line > 0 ? markerFindPrevious(line - 1, LINE_BOOKMARK) : -1;
    if (found < 0) found = markerFindPrevious(lines() - 1, LINE_BOOKMARK);
    if (found >= 0) MoveCaret(0, found);
}

void SourceEditor::ClearAllBookmarks() {
    markerDeleteAll(0);
    RefreshDecorations();
}

void SourceEditor::ToggleNumberedBookmark(int n) {
    if (n < 0 || n > 9) return;
    int line = 0;
    CaretPosition(nullptr, &line);
    const std::uint32_t bit = NumberedBookmark(n);
    MarkLine(line, bit, !(LineFlags(line) & bit), true);
}

void SourceEditor::GoToNumberedBookmark(int n) {
    if (n < 0 || n > 9) return;
    const int found = markerFindNext(0, static_cast<int>(NumberedBookmark(n)));
    if (found >= 0) MoveCaret(0, found);
}

// ---------------------------------------------------------------------------
// Printing

int SourceEditor::PrintTo(QsciPrinter& printer) {
    // Page size, orientation and margins are the printer's (Print Setup).
    printer.setWrapMode(QsciScintilla::WrapWord);
    // Print in the colours the user sees, but on white paper.
    printer.setMagnification(0);
    return printer.printRange(this);
}

QsciPrinter& SourceEditor::SessionPrinter(QsciPrinter& own) {
    QsciPrinter* printer = PrintSetup::Printer();
    if (!printer) {
        PrintSetup::ApplyDefaults(own);
        printer = &own;
    }
    if (doc_) printer->setDocName(doc_->GetTitle());
    return *printer;
}

void SourceEditor::Print() {
    QsciPrinter own(QPrinter::HighResolution);
    QsciPrinter* printer = &SessionPrinter(own);
    QPrintDialog dialog(printer, this);
    if (dialog.exec() == QDialog::Accepted) PrintTo(*printer);
}

void SourceEditor::PrintPreview() {
    QsciPrinter own(QPrinter::HighResolution);
    QsciPrinter* printer = &SessionPrinter(own);
    QPrintPreviewDialog preview(printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this, printer](QPrinter*) { PrintTo(*printer); });
    preview.exec();
}

// ---------------------------------------------------------------------------
// Preferences and context menu

void SourceEditor::EditPreferences() {
    PreferencesDialog dialog(this, EditorFont());
    dialog.exec();
}

QMenu* SourceEditor::CreateContextMenu() {
    auto* menu = new QMenu(this);
    auto add = [this, menu](const QString& text, int id) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        action->setEnabled(IsCommandEnabled(id).value_or(false));
        connect(action, &QAction::triggered, this, [this, id] { HandleCommand(id); });
        return action;
    };
    add(QStringLiteral("Undo"), ID_CONTEXT_UNDO);
    menu->addSeparator();
    add(QStringLiteral("Cut"), ID_CONTEXT_CUT);
    add(QStringLiteral("Copy"), ID_CONTEXT_COPY);
    add(QStringLiteral("Paste"), ID_CONTEXT_PASTE);
    add(QStringLiteral("&Delete"), ID_CONTEXT_DELETE);
    menu->addSeparator();
    add(QStringLiteral("Select All"), ID_CONTEXT_SELECT_ALL);
    return menu;
}

void SourceEditor::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPoint at = e->globalPos();
    if (e->reason() == QContextMenuEvent::Keyboard) {
        const long pos = SendScintilla(SCI_GETCURRENTPOS);
        at = viewport()->mapToGlobal(
            QPoint(static_cast<int>(SendScintilla(SCI_POINTXFROMPOSITION, 0, pos)),
                   static_cast<int>(SendScintilla(SCI_POINTYFROMPOSITION, 0, pos))));
    }
    menu->popup(at);
    e->accept();
}

// ---------------------------------------------------------------------------
// Keys of the editor's own table

void SourceEditor::keyPressEvent(QKeyEvent* e) {
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = e->key();
    if (key == Qt::Key_F2) {
        if (mods == Qt::ControlModifier)
            ToggleBookmark();
        else if (mods == Qt::NoModifier)
            NextBookmark();
        else if (mods == Qt::ShiftModifier)
            PreviousBookmark();
        else if (mods == (Qt::ControlModifier | Qt::ShiftModifier))
            ClearAllBookmarks();
        else
            return QsciScintilla::keyPressEvent(e);
        e->accept();
        return;
    }
    if (key == Qt::Key_F3 && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        FindNext(mods == Qt::NoModifier);
        e->accept();
        return;
    }
    // Zoom: Ctrl with + (also = and the keypad's +), - and the keypad's 0 or /;
    // Ctrl with the main keyboard's 0 stays numbered bookmark 0.
    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        const bool keypad = e->modifiers() & Qt::KeypadModifier;
        if (key == Qt::Key_Plus || key == Qt::Key_Equal) {
            zoomIn();
            e->accept();
            return;
        }
        if (key == Qt::Key_Minus || key == Qt::Key_Underscore) {
            zoomOut();
            e->accept();
            return;
        }
        if (keypad && (key == Qt::Key_0 || key == Qt::Key_Slash)) {
            zoomTo(0);
            e->accept();
            return;
        }
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9 &&
        (mods == Qt::ControlModifier || mods == Qt::AltModifier)) {
        if (mods == Qt::ControlModifier)
            ToggleNumberedBookmark(key - Qt::Key_0);
        else
            GoToNumberedBookmark(key - Qt::Key_0);
        e->accept();
        return;
    }
    if ((key == Qt::Key_H || key == Qt::Key_R) && mods == Qt::ControlModifier) {
        ShowFindDialog(true);
        e->accept();
        return;
    }
    if (key == Qt::Key_F && mods == Qt::ControlModifier) {
        ShowFindDialog(false);
        e->accept();
        return;
    }
    // An Alt chord is a menu's or a command's, never text: one nobody took
    // goes on to the window unanswered.
    if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && !e->text().isEmpty() &&
        e->text().at(0).isPrint()) {
        e->ignore();
        return;
    }
    // F7 reaches the view only when Build is off: say why.
    if (key == Qt::Key_F7 && mods == Qt::NoModifier && doc_ && debug_.IsSimulatorOpen()) {
        SetStatusText(QString::fromLatin1(BuildRefusedText));
        e->accept();
        return;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    int columnBefore = 0, lineBefore = 0;
    if (enter) CaretPosition(&columnBefore, &lineBefore);
    // Undo steps as people expect them: a new line, typing somewhere else
    // and typing after a pause each start a new step.
    const bool typing = !(mods & (Qt::ControlModifier | Qt::AltModifier)) &&
                        (!e->text().isEmpty() || key == Qt::Key_Backspace || key == Qt::Key_Delete);
    const std::uint64_t changesBefore = doc_ ? doc_->textChanges : 0;
    if (typing && (enter || SendScintilla(SCI_GETCURRENTPOS) != lastTypedPos_ ||
                   !lastTyped_.isValid() || lastTyped_.elapsed() > UndoPauseMs))
        BreakUndoStep();
    QsciScintilla::keyPressEvent(e);
    if (doc_ && doc_->textChanges != changesBefore) {
        lastTypedPos_ = typing ? SendScintilla(SCI_GETCURRENTPOS) : -1;
        lastTyped_.start();
    }
    if (enter) ApplyEnterRule(columnBefore, lineBefore);
    UpdateOverwrite();
}

void SourceEditor::BreakUndoStep() {
    // An empty group closes the step that typing would extend.
    SendScintilla(SCI_BEGINUNDOACTION);
    SendScintilla(SCI_ENDUNDOACTION);
}

// ---------------------------------------------------------------------------
// Commands

bool SourceEditor::HandleCommand(int id) {
    if (IsExportCommand(id)) {
        ExportProgram(id);
        return true;
    }
    switch (id) {
    case ID_BUILD:
    case ID_BUILD_F7:
        Build();
        return true;
    case ID_DEBUG_COMPILE:
        EnsureSimulator();
        return true;
    case ID_RUN_F5:
    case ID_DEBUG_RUN:
        if (EnsureSimulator()) debug_.Run();
        return true;
    case ID_STEP_INTO:
    case ID_DEBUG_STEP_INTO:
        if (EnsureSimulator()) debug_.StepInto();
        return true;
    case ID_STEP_OVER_F10:
    case ID_DEBUG_STEP_OVER:
        if (EnsureSimulator()) debug_.StepOver();
        return true;
    case ID_DEBUG_STEP_OUT:
        if (debug_.IsSimulatorOpen()) debug_.StepOut();
        return true;
    case ID_DEBUG_ANIMATE:
        if (EnsureSimulator()) debug_.Animate();
        return true;
    case ID_DEBUG_RESTART:
        Restart();
        return true;
    case ID_STOP_DEBUGGING:
        debug_.StopAndClose();
        return true;
    case ID_DEBUG_INTERRUPTS:
        debug_.ShowInterrupts();
        return true;
    case ID_RUN_TO_CURSOR_F10:
        RunToCursor();
        return true;
    case ID_DISASSEMBLY:
        ShowDisassembly();
        return true;
    case ID_TOGGLE_BREAKPOINT_F9:
        ToggleBreakpointAtCaret();
        return true;
    case ID_ENABLE_BREAKPOINT:
        SwitchBreakpointAtCaret();
        return true;
    case ID_DEBUG_BREAKPOINTS:
    case ID_BREAKPOINTS_CTRL_B:
        ShowBreakpointsDialog();
        return true;
    case ID_EDIT_PREFERENCES:
    case ID_PREFERENCES_TOOLBAR:
        EditPreferences();
        return true;
    case ID_EDIT_UNDO:
    case ID_CONTEXT_UNDO:
        undo();
        return true;
    case ID_EDIT_REDO:
        redo();
        return true;
    case ID_EDIT_CUT:
    case ID_CONTEXT_CUT:
        cut();
        return true;
    case ID_EDIT_COPY:
    case ID_CONTEXT_COPY:
        copy();
        return true;
    case ID_EDIT_PASTE:
    case ID_CONTEXT_PASTE:
        BreakUndoStep();
        paste();
        BreakUndoStep();
        return true;
    case ID_CONTEXT_DELETE:
        removeSelectedText();
        return true;
    case ID_CONTEXT_SELECT_ALL:
    case ID_EDIT_SELECT_ALL:
        selectAll(true);
        return true;
    case ID_EDIT_GOTO_LINE:
        GoToLine();
        return true;
    case ID_EDIT_FIND:
        ShowFindDialog(false);
        return true;
    case ID_EDIT_REPLACE:
        ShowFindDialog(true);
        return true;
    case ID_EDIT_REPEAT:
        FindNext(true);
        return true;
    case ID_EDIT_FIND_PREVIOUS:
        FindNext(false);
        return true;
    case ID_FILE_PRINT:
        Print();
        return true;
    case ID_FILE_PRINT_PREVIEW:
        PrintPreview();
        return true;
    case ID_EDIT_TOGGLE_BOOKMARK:
        ToggleBookmark();
        return true;
    case ID_EDIT_NEXT_BOOKMARK:
        NextBookmark();
        return true;
    case ID_EDIT_PREV_BOOKMARK:
        PreviousBookmark();
        return true;
    case ID_EDIT_CLEAR_ALL_BOOKMARKS:
        ClearAllBookmarks();
        return true;
    default:
        return false;
    }
}

std::optional<bool> SourceEditor::IsCommandEnabled(int id) {
    const bool simulator = doc_ && debug_.IsSimulatorOpen();
    if (IsExportCommand(id)) return doc_ != nullptr; // a private image: a run does not matter
    // Run commands: the same rules as the simulator window's buttons.
    const RunState state = !simulator                       ? RunState::NotBuilt
                           : doc_->RunControl().IsRunning() ? RunState::Running
                                                            : RunState::Stopped;
    if (std::optional<bool> enabled = RunCommands::DebugCommandEnabled(id, state))
        return doc_ && *enabled;
    switch (id) {
    case ID_DISASSEMBLY:
        return simulator;
    case ID_EDIT_UNDO:
    case ID_CONTEXT_UNDO:
        return isUndoAvailable();
    case ID_EDIT_REDO:
        return isRedoAvailable();
    case ID_EDIT_CUT:
    case ID_CONTEXT_CUT:
    case ID_EDIT_COPY:
    case ID_CONTEXT_COPY:
    case ID_CONTEXT_DELETE:
        return hasSelectedText();
    case ID_EDIT_PASTE:
    case ID_CONTEXT_PASTE:
        return ClipboardHasText();
    case ID_TOGGLE_BREAKPOINT_F9:
    case ID_ENABLE_BREAKPOINT:
    case ID_DEBUG_BREAKPOINTS:
    case ID_BREAKPOINTS_CTRL_B:
    case ID_CONTEXT_SELECT_ALL:
    case ID_EDIT_SELECT_ALL:
    case ID_EDIT_GOTO_LINE:
    case ID_EDIT_PREFERENCES:
    case ID_PREFERENCES_TOOLBAR:
    case ID_EDIT_FIND:
    case ID_EDIT_REPLACE:
    case ID_EDIT_REPEAT:
    case ID_EDIT_FIND_PREVIOUS:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_EDIT_TOGGLE_BOOKMARK:
    case ID_EDIT_NEXT_BOOKMARK:
    case ID_EDIT_PREV_BOOKMARK:
    case ID_EDIT_CLEAR_ALL_BOOKMARKS:
        return true;
    default:
        return std::nullopt;
    }
}
