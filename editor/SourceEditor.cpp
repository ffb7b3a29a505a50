/*
 * A source editor that colours the program text, reports caret place, overwrite mode, read-only
 * state and keyword help to the status bar, and hands build, run and breakpoint work to the
 * document's debug session. The document may be null: then Session() is null and most forwarding
 * methods do nothing. Every insert or delete counts up the document's textChanges, and a deferred
 * pass clears the execution mark if it was set before that change, so a stale PC line does not
 * survive an edit. Only the view that the status bar holds as reporter writes to it; Activate, on
 * focus, makes this view the reporter.
 */
#include "editor/SourceEditor.h"

#include "core/Machine.h"
#include "debuginfo/DebugInfo.h"
#include "editor/BreakpointsDialog.h"
#include "editor/DebugSession.h"
#include "editor/EditorPreferences.h"
#include "editor/PreferencesDialog.h"
#include "editor/SourceLexer.h"
#include "isa/Keywords.h"
#include "res/Commands.h"
#include "session/DebugChannel.h"
#include "session/KitDeviceSettings.h"
#include "session/RunCommands.h"
#include "session/SourceDocument.h"
#include "session/StatusBar.h"
#include "session/Theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cctype>

namespace {

// Shown by keyPressEvent when F7 arrives while the simulator is open.
constexpr const char* BuildRefusedText =
    "The simulator window shows the program as last built: Build is off while it is open. "
    "Debug > Restart builds again.";

// Shown by OnModified on the first change after a build while the simulator is open.
constexpr const char* ChangedWhileOpenText =
    "The simulator window shows the program as last built, not the changed source. "
    "Debug > Restart builds again.";

} // namespace

SourceEditor::SourceEditor(SourceDocument* doc, DebugChannel& debug, QWidget* parent)
    : ScintillaEditor(parent), doc_(doc), debug_(debug), lexer_(new SourceLexer(this)) {
    // The document keeps the code page and line-end mode of the shared text.
    if (doc_) doc_->AttachView(*this);
    setMinimumSize(30, 30);
    // The lexer goes in first: ApplyFont sets its fonts and ApplyColours calls its ApplyScheme.
    setLexer(lexer_);
    ApplyFont();
    setTabWidth(8);
    setIndentationsUseTabs(true);
    setAutoIndent(false);
    setWrapMode(QsciScintilla::WrapNone);
    ApplyColours();
    ShowLineNumbers(EditorPreferences::LineNumbers());

    // Each caret move refreshes Ln/Col and the mini help, but only while this view reports.
    connect(this, &QsciScintilla::cursorPositionChanged, this,
            [this](int, int) { UpdatePositionIndicator(); });
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, &SourceEditor::OnModified);
    // Runs after any change to the view, so an overwrite switch from any source reaches the status
    // bar; UpdateOverwrite only acts on a real change.
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { UpdateOverwrite(); });
    connect(&EditorPreferences::Instance(), &EditorPreferences::syntaxHighlightingChanged, this,
            [this](bool) { RedrawAll(); });
    connect(&EditorPreferences::Instance(), &EditorPreferences::lineNumbersChanged, this,
            [this](bool on) { ShowLineNumbers(on); });
    connect(&EditorPreferences::Instance(), &EditorPreferences::fontChanged, this,
            [this] { ApplyFont(); });
    // READ lights for a file the user may not write, too.
    if (doc_)
        connect(doc_, &SourceDocument::FileReadOnlyChanged, this, [this](bool readOnly) {
            if (IsReporting()) StatusBar::SetReadOnly(isReadOnly() || readOnly);
        });
    Marks().Refresh();
}

SourceEditor::~SourceEditor() {
    // Activate registers this view with the status bar; it is removed here so the status bar does
    // not keep a destroyed view as its reporter.
    StatusBar::ForgetReporter(this);
}

// Null without a document; the forwarding methods below test this null and then do nothing.
DebugSession* SourceEditor::Session() const {
    return doc_ ? &DebugSession::Of(*doc_, debug_) : nullptr;
}

// Called at construction and again on every palette change, so a theme switch recolours paper,
// margins, selection and caret.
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

// The document's own font when there is one, else the lexer's, passed through the user's font
// preference.
QFont SourceEditor::EditorFont() const {
    return EditorPreferences::Font(doc_ ? doc_->SourceFont() : SourceLexer::EditorFont());
}

void SourceEditor::ApplyFont() {
    const QFont font = EditorFont();
    lexer_->setDefaultFont(font);
    // Style -1 sets the font on every style, not only the default one.
    lexer_->setFont(font, -1);
    setMarginsFont(font);
    // The number margin's width is measured in the margin font, so it is computed again whenever
    // the font changes.
    ShowLineNumbers(EditorPreferences::LineNumbers());
}

void SourceEditor::changeEvent(QEvent* e) {
    ScintillaEditor::changeEvent(e);
    if (e->type() == QEvent::PaletteChange) {
        ApplyColours();
        // New scheme colours reach the text only after it is styled again.
        RedrawAll();
    }
}

void SourceEditor::RedrawAll() {
    // Styles the whole text, position 0 up to its length, so a switched highlighting preference
    // reaches every line.
    lexer_->styleText(0, static_cast<int>(SendScintilla(SCI_GETLENGTH)));
    viewport()->update();
}

std::optional<QString> SourceEditor::PrintName() const {
    if (!doc_) return std::nullopt;
    return doc_->GetTitle();
}

void SourceEditor::LineMarked(std::uint32_t mark) {
    // Records which change count the mark belongs to; ScheduleDecorations clears the mark only
    // when textChanges has moved past this value.
    if (mark == LINE_EXECUTION && doc_) doc_->executionMarkedAt = doc_->textChanges;
}

// ---------------------------------------------------------------------------
// Status bar and mini help

QString SourceEditor::PositionText() const {
    int column = 0, line = 0;
    CaretPosition(&column, &line);
    return QStringLiteral("Ln %1, Col %2").arg(line + 1).arg(column + 1);
}

// Mini help for a line, or nothing when the preference is off or the words have no help. For
// "loop: MOV A" the text from "MOV A" on is looked up (with the space left by the label); "loop :"
// is not a label because the colon must follow the name at once.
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
    // j > i requires a name of at least one letter, digit or underscore; j < size keeps the index
    // in range.
    if (j > i && j < words.size() && words[j] == ':') words.remove_prefix(j + 1);
    // The help text depends on whether the kit's interrupts are on.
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
    // Without help the previous status text stays on the bar.
    if (const auto help = GetHelpText(line)) SetStatusText(*help);
}

void SourceEditor::UpdateOverwrite() {
    // The status bar hears only of a real switch.
    if (overwriteMode() == overwrite_) return;
    overwrite_ = overwriteMode();
    if (IsReporting()) StatusBar::SetOverwrite(overwrite_);
}

// Makes this view the reporter and pushes its whole state at once: overwrite, read-only, caret
// place and help.
void SourceEditor::Activate() {
    StatusBar::SetReporter(this);
    overwrite_ = overwriteMode();
    StatusBar::SetOverwrite(overwrite_);
    // Read-only when either the editor or the file on disk is.
    StatusBar::SetReadOnly(isReadOnly() || (doc_ && doc_->IsFileReadOnly()));
    UpdatePositionIndicator();
}

void SourceEditor::focusInEvent(QFocusEvent* e) {
    ScintillaEditor::focusInEvent(e);
    Activate();
}

// ---------------------------------------------------------------------------
// The execution line

void SourceEditor::OnModified(int, int mtype, const char*, int, int, int, int, int, int, int) {
    // Only inserts and deletes count; style and other notifications leave textChanges and the
    // build state alone.
    if (mtype & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) {
        // Changed text no longer matches the program: no line is executing.
        if (doc_) ++doc_->textChanges;
        // The simulator keeps the program built before: say so once.
        if (doc_ && !doc_->changedSinceBuild && debug_.IsSimulatorOpen()) {
            // Setting the flag makes this test fail from now on, so the message appears once until
            // the flag is cleared.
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
    // The flag coalesces a burst of changes in one event-loop pass (a Replace All, say) into one
    // deferred pass.
    decorationsPending_ = true;
    // With this as context object, Qt drops the call if the editor is destroyed first.
    QTimer::singleShot(0, this, [this] {
        decorationsPending_ = false;
        // Only a mark older than the change goes (every view of the document
        // hears of the change; a mark set since is PC's line again).
        if (doc_ && doc_->executionMarkedAt < doc_->textChanges)
            Marks().ClearEverywhere(LINE_EXECUTION);
        Marks().Refresh();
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
    // Marks the line of the machine's current PC.
    return MarkExecutionLineAt(doc_->GetMachine().PC);
}

void SourceEditor::ShowExecutionLineAt(std::uint16_t pc) {
    MoveCaret(0, MarkExecutionLineAt(pc));
}

int SourceEditor::MarkExecutionLineAt(std::uint16_t pc) {
    // Cleared in every view first, so only the one new line holds the execution mark.
    ClearExecutionLine();
    const int line = doc_->DebugData().AddressToLine(pc) - 1;
    MarkLine(line, LINE_EXECUTION, true, true);
    return line;
}

void SourceEditor::ClearExecutionLine() {
    Marks().ClearEverywhere(LINE_EXECUTION);
}

// ---------------------------------------------------------------------------
// Build, run and breakpoints: the document's debug session

void SourceEditor::Build() {
    if (DebugSession* session = Session()) session->Build(*this);
}

bool SourceEditor::EnsureSimulator() {
    DebugSession* session = Session();
    return session && session->EnsureSimulator(*this);
}

void SourceEditor::ReportBuildError(const Diagnostic& err) {
    if (DebugSession* session = Session()) session->ReportBuildError(*this, err);
}

void SourceEditor::ToggleBreakpointAtCaret() {
    if (DebugSession* session = Session()) session->ToggleBreakpointAtCaret(*this);
}

// Unlike the other forwarders, this one beeps when there is no session.
void SourceEditor::SwitchBreakpointAtCaret() {
    if (DebugSession* session = Session())
        session->SwitchBreakpointAtCaret(*this);
    else
        QApplication::beep();
}

void SourceEditor::ToggleBreakpointAt(std::uint16_t address) {
    if (DebugSession* session = Session()) session->ToggleBreakpointAt(*this, address);
}

void SourceEditor::SwitchBreakpointAt(std::uint16_t address) {
    if (DebugSession* session = Session()) session->SwitchBreakpointAt(*this, address);
}

void SourceEditor::RemoveBreakpointAt(std::uint16_t address) {
    if (DebugSession* session = Session()) session->RemoveBreakpointAt(*this, address);
}

// Stores a breakpoint's condition and hit target. A value from CheckBreakpointCondition stops it,
// so a condition the session rejects is not stored. A line of 0 or more goes through the session
// by line; a negative line means the breakpoint is known only by address, and the list in run
// control is edited directly.
void SourceEditor::SetBreakpointCondition(std::uint16_t address, int line, const QString& text,
                                          unsigned hitTarget) {
    DebugSession* session = Session();
    if (session == nullptr || !doc_ || CheckBreakpointCondition(text)) return;
    if (line >= 0) {
        session->SetBreakpointCondition(*this, line, text, hitTarget);
        return;
    }
    const auto condition = doc_->CompileCondition(text);
    doc_->RunControl().EditBreakpoints(
        [&](BreakpointList& l) { l.SetCondition(address, condition, hitTarget); });
    // Emitted by hand because the list was edited around the session.
    emit doc_->BreakpointsChanged();
}

std::optional<std::pair<int, QString>>
SourceEditor::CheckBreakpointCondition(const QString& text) const {
    DebugSession* session = Session();
    return session != nullptr ? session->CheckCondition(text) : std::nullopt;
}

// Moves a breakpoint down with its text when Enter splits a line at or before its first non-blank
// character. With "  MOV A" (k = 2) carrying a breakpoint, Enter at column 0 or 2 moves the mark
// to the caret's new line; Enter at column 3 leaves it where it is.
void SourceEditor::ApplyEnterRule(int columnBefore, int lineBefore) {
    const std::uint32_t f = LineFlags(lineBefore);
    const QByteArray text = LineText(lineBefore);
    int k = 0;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t'))
        ++k;
    if (columnBefore > k || !(f & LINE_BREAKPOINT)) return;
    int column = 0, line = 0;
    // The caret is read after the key, so line is where Enter left it.
    CaretPosition(&column, &line);
    // MarkLine ignores a word with more than one bit: only a lone enabled
    // breakpoint moves.
    MarkLine(lineBefore, f, false);
    MarkLine(line, f, true);
    // The condition follows only a plain enabled breakpoint, and only when the caret did reach
    // another line.
    if (doc_ && f == LINE_BREAKPOINT && line != lineBefore) {
        doc_->SetConditionOfLine(line, doc_->ConditionOfLine(lineBefore));
        doc_->SetConditionOfLine(lineBefore, {});
    }
}

// The margin menu for a line: insert or remove, enable or disable, and condition. Null without a
// session or for a negative line, so the text's own menu shows instead.
QMenu* SourceEditor::CreateMarginMenu(int line) {
    DebugSession* session = Session();
    if (session == nullptr || line < 0) return nullptr;
    auto* menu = new QMenu(this);
    // The deferred call below may run after the view is gone; the guard checks for that.
    const QPointer<SourceEditor> self(this);
    const auto add = [&](const QString& text, const char* name, auto&& fn) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        // After the menu has gone: the condition dialog is modal.
        connect(action, &QAction::triggered, this, [self, line, fn] {
            QTimer::singleShot(0, self.data(), [self, line, fn] {
                if (!self) return;
                // The actions work at the caret, so the caret goes to the clicked line first.
                self->MoveCaret(0, line);
                fn(*self);
            });
        });
        return action;
    };
    // Non-zero when the line has a breakpoint, enabled or disabled.
    const std::uint32_t marks = LineFlags(line) & (LINE_BREAKPOINT | LINE_BREAKPOINT_OFF);
    add(marks ? QStringLiteral("Remove &Breakpoint") : QStringLiteral("Insert &Breakpoint"),
        "marginToggleBreakpoint", [](SourceEditor& v) { v.ToggleBreakpointAtCaret(); });
    // Switching needs a breakpoint on the line and an open simulator.
    add(marks & LINE_BREAKPOINT_OFF ? QStringLiteral("&Enable Breakpoint")
                                    : QStringLiteral("&Disable Breakpoint"),
        "marginSwitchBreakpoint", [](SourceEditor& v) { v.SwitchBreakpointAtCaret(); })
        ->setEnabled(marks != 0 && Debug().IsSimulatorOpen());
    // The condition is edited for the clicked line itself, not the caret's.
    add(QStringLiteral("Breakpoint &Condition..."), "marginBreakpointCondition",
        [line](SourceEditor& v) {
            if (DebugSession* s = v.Session()) s->EditBreakpointCondition(v, line);
        });
    return menu;
}

void SourceEditor::ShowBreakpointsDialog() {
    if (!doc_) return;
    // A modal dialog on the stack: it lives until exec returns.
    BreakpointsDialog dlg(*doc_, *this, this);
    dlg.exec();
}

void SourceEditor::EditPreferences() {
    // The dialog starts from the font the editor uses now.
    PreferencesDialog dialog(this, EditorFont());
    dialog.exec();
}

// ---------------------------------------------------------------------------
// Keys and commands

void SourceEditor::keyPressEvent(QKeyEvent* e) {
    // Only Shift, Ctrl and Alt are compared, so other modifiers such as keypad do not keep F7 from
    // matching.
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // F7 reaches the view only when Build is off: say why.
    if (e->key() == Qt::Key_F7 && mods == Qt::NoModifier && doc_ && debug_.IsSimulatorOpen()) {
        SetStatusText(QString::fromLatin1(BuildRefusedText));
        // Accepted, so the base editor does not also handle the key.
        e->accept();
        return;
    }
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    int columnBefore = 0, lineBefore = 0;
    // Where the caret stood before Enter, for ApplyEnterRule.
    if (enter) CaretPosition(&columnBefore, &lineBefore);
    ScintillaEditor::keyPressEvent(e);
    if (enter) ApplyEnterRule(columnBefore, lineBefore);
    // After the base handler, which is where the Insert key switches overwrite mode.
    UpdateOverwrite();
}

bool SourceEditor::HandleCommand(int id) {
    // Export commands are handled first, whatever the run state.
    if (IsExportCommand(id)) {
        ExportProgram(id);
        return true;
    }
    DebugSession* session = Session();
    // Run commands go through the session's WithSimulator; without a session they do nothing.
    auto withSimulator = [this, session](DebugSession::Command command) {
        if (session) session->WithSimulator(*this, std::move(command));
    };
    switch (id) {
    case ID_BUILD:
    case ID_BUILD_F7:
        Build();
        return true;
    case ID_DEBUG_COMPILE:
        withSimulator({});
        return true;
    case ID_RUN_F5:
    case ID_DEBUG_RUN:
        withSimulator([](DebugChannel& channel) { channel.Run(); });
        return true;
    case ID_STEP_INTO:
    case ID_DEBUG_STEP_INTO:
        withSimulator([](DebugChannel& channel) { channel.StepInto(); });
        return true;
    case ID_STEP_OVER_F10:
    case ID_DEBUG_STEP_OVER:
        withSimulator([](DebugChannel& channel) { channel.StepOver(); });
        return true;
    case ID_DEBUG_STEP_OUT:
        // Step out, step back and reverse run go straight to the channel, and only while the
        // simulator is open.
        if (debug_.IsSimulatorOpen()) debug_.StepOut();
        return true;
    case ID_DEBUG_ANIMATE:
        withSimulator([](DebugChannel& channel) { channel.Animate(); });
        return true;
    case ID_DEBUG_STEP_BACK:
        if (debug_.IsSimulatorOpen()) debug_.StepBack();
        return true;
    case ID_DEBUG_REVERSE_RUN:
        if (debug_.IsSimulatorOpen()) debug_.ReverseRun();
        return true;
    case ID_DEBUG_RESTART:
        if (session) session->Restart(*this);
        return true;
    case ID_STOP_DEBUGGING:
        // These act on the channel whether or not a document is attached.
        debug_.StopAndClose();
        return true;
    case ID_DEBUG_INTERRUPTS:
        debug_.ShowInterrupts();
        return true;
    case ID_DEBUG_KIT_BOARD:
        debug_.ShowKitBoard();
        return true;
    case ID_RUN_TO_CURSOR_F10:
        if (session) session->RunToCursor(*this);
        return true;
    case ID_DISASSEMBLY:
        if (session) session->ShowDisassembly(*this);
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
    default:
        // Anything else is an edit, find, bookmark or print command of the base editor.
        return ScintillaEditor::HandleCommand(id);
    }
}

std::optional<bool> SourceEditor::IsCommandEnabled(int id) {
    // The simulator only counts while a document is attached.
    const bool simulator = doc_ && debug_.IsSimulatorOpen();
    if (IsExportCommand(id)) return doc_ != nullptr; // a private image: a run does not matter
    // Run commands: the same rules as the simulator window's buttons.
    const RunState state = !simulator                       ? RunState::NotBuilt
                           : doc_->RunControl().IsRunning() ? RunState::Running
                                                            : RunState::Stopped;
    // RunCommands answers for debug command ids and gives nothing for others; its answer holds
    // only with a document, so without one every debug command is off.
    if (std::optional<bool> enabled = RunCommands::DebugCommandEnabled(id, state))
        return doc_ && *enabled;
    switch (id) {
    case ID_DISASSEMBLY:
        return simulator;
    case ID_TOGGLE_BREAKPOINT_F9:
    case ID_ENABLE_BREAKPOINT:
    case ID_DEBUG_BREAKPOINTS:
    case ID_BREAKPOINTS_CTRL_B:
    case ID_EDIT_PREFERENCES:
    case ID_PREFERENCES_TOOLBAR:
        // Always on, even without a document; the handlers then do nothing or beep.
        return true;
    default:
        return ScintillaEditor::IsCommandEnabled(id);
    }
}
