#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class DebugChannel;
class Diagnostic;
class SourceDocument;
class SourceEditor;

// The debugging of one document as its editor views ask for it: Build, the
// simulator window it opens through the document's debug channel, the run
// commands that build first, Restart, and the breakpoint list kept together
// with the line marks. Not a widget: each call names the view it comes from,
// whose caret and message boxes it uses (the marks live in the shared text).
class DebugSession : public QObject {
    Q_OBJECT
public:
    // A command given to the document's open simulator window.
    using Command = std::function<void(DebugChannel&)>;

    // doc's session, made on first use; a child of doc. channel is the debug
    // channel that every view of doc is given.
    static DebugSession& Of(SourceDocument& doc, DebugChannel& channel);

    void Build(SourceEditor& view);
    void ReportBuildError(SourceEditor& view, const Diagnostic& err);
    // Whether a command for the simulator window may go ahead now: the
    // window is open and stopped, or a Build has just opened it.
    bool EnsureSimulator(SourceEditor& view);
    // Gives command to the window once EnsureSimulator allows it. While the
    // document's last window is still closing (its run thread not yet
    // ended), the Build and the command wait until it has gone; one command
    // waits at a time.
    void WithSimulator(SourceEditor& view, Command command);
    // Stops and closes the simulator window, then builds and runs afresh.
    // The save question comes first: Cancel leaves everything as it is.
    void Restart(SourceEditor& view);
    // Ctrl+F10 and Disassembly: the caret line's address in the simulator.
    void RunToCursor(SourceEditor& view);
    void ShowDisassembly(SourceEditor& view);

    // Breakpoints (editor/EditorBreakpoints.cpp). The list changes go
    // through the document's run controller, so they are safe during a run.
    void ToggleBreakpointAtCaret(SourceEditor& view);
    void SwitchBreakpointAtCaret(SourceEditor& view);
    void ToggleBreakpointAt(SourceEditor& view, std::uint16_t address);
    void SwitchBreakpointAt(SourceEditor& view, std::uint16_t address);
    void RemoveBreakpointAt(SourceEditor& view, std::uint16_t address);
    // At Build: rebuilds the list from the marks, dropping marks on lines
    // without an instruction.
    void SyncBreakpoints(SourceEditor& view);
    // The condition dialog for the breakpoint of a 0-based line; OK gives a
    // line without one an enabled breakpoint with the condition.
    void EditBreakpointCondition(SourceEditor& view, int line);
    // Sets the condition of the breakpoint of a line (and of its entry once
    // built); false, changing nothing, for a condition that is no expression.
    bool SetBreakpointCondition(SourceEditor& view, int line, const QString& text,
                                unsigned hitTarget);
    // The failure of text as a condition (1-based column, message), checked
    // against the last Build's labels; none before the first Build.
    std::optional<std::pair<int, QString>> CheckCondition(const QString& text) const;

private:
    DebugSession(SourceDocument& doc, DebugChannel& channel);
    // The document's simulator window, open, closing or closed but not yet
    // deleted, or nullptr.
    QWidget* LastWindow() const;
    // No simulator window of the document exists and its run controller is
    // idle: the machine is the window thread's.
    bool LastWindowGone() const;
    void BuildNow(SourceEditor& view);
    void Defer(SourceEditor& view, Command command);
    void AwaitLastWindow();
    void RunWhenClosed(QPointer<SourceEditor> view, int tries);
    void RefreshSimulator();

    struct Pending {
        QPointer<SourceEditor> view;
        Command command;
    };

    SourceDocument& doc_;
    DebugChannel& channel_;
    // The save question was answered by Restart for the build that follows.
    bool saveAnswered_ = false;
    // The window the last Build opened, until it is deleted.
    QPointer<QWidget> lastWindow_;
    std::optional<Pending> pending_;
};
