#pragma once

#include <QString>

// How views report to the main window's status bar.
//
// The active editor view calls these; MainWindow shows them in its panes.
// Without a main frame (widget tests) the calls are only recorded, and the
// Last* functions give what was reported last.
//
//   SetStatusText    the message pane (mini help, build errors)
//   SetPrompt        the prompt of the button under the pointer; it covers the
//                    message pane until an empty prompt takes it away
//   SetCaretPosition the caret pane "Ln %d, Col %d"; line and column count from 1
//   SetOverwrite     the "OVR" pane, lit while the editor overwrites
//   SetReadOnly      the "READ" pane, lit while the active text is read-only
namespace StatusBar {

class Sink {
public:
    virtual ~Sink() = default;
    virtual void ShowStatusText(const QString& text) = 0;
    virtual void ShowPrompt(const QString& text) = 0;
    virtual void ShowCaretPosition(int line, int column) = 0;
    virtual void ShowOverwrite(bool on) = 0;
    virtual void ShowReadOnly(bool on) = 0;
};

void SetStatusText(const QString& text);
void SetPrompt(const QString& text);
void SetCaretPosition(int line, int column);
void SetOverwrite(bool on);
void SetReadOnly(bool on);

// "Ln %d, Col %d".
QString CaretText(int line, int column);

QString LastStatusText();
QString LastPrompt();
QString LastCaretText();
bool LastOverwrite();
bool LastReadOnly();

// Which view reports: the one that was activated last. Others stay quiet
// (IsReporter is false for them) unless none is set. ForgetReporter is called
// by a view that goes away.
void SetReporter(const void* view);
bool IsReporter(const void* view);
const void* Reporter();
void ForgetReporter(const void* view);

// The main frame installs itself; nullptr removes it. Not owned.
void SetSink(Sink* sink);
Sink* CurrentSink();

} // namespace StatusBar
