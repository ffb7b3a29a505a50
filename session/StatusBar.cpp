/*
 * Keeps one process-wide record of what the views last reported to the status bar and passes each
 * report on to the installed sink when there is one. Every Set* function stores its value before
 * forwarding it, so the Last* functions give the last report whether or not a sink was installed.
 * The reporter is tracked separately: IsReporter lets every view report while none is set.
 */
#include "session/StatusBar.h"

namespace StatusBar {
namespace {
struct State {
    Sink* sink = nullptr;
    const void* reporter = nullptr;
    QString text;
    QString prompt;
    QString caret;
    bool overwrite = false;
    bool readOnly = false;
};
// A function-local static, created on first use and shared by every function here.
State& state() {
    static State s;
    return s;
}
} // namespace

// For example CaretText(3, 7) gives "Ln 3, Col 7".
QString CaretText(int line, int column) {
    return QStringLiteral("Ln %1, Col %2").arg(line).arg(column);
}

void SetStatusText(const QString& text) {
    state().text = text;
    if (state().sink) state().sink->ShowStatusText(text);
}

void SetPrompt(const QString& text) {
    state().prompt = text;
    if (state().sink) state().sink->ShowPrompt(text);
}

void SetCaretPosition(int line, int column) {
    // Kept as formatted text for LastCaretText, while the sink gets the two numbers.
    state().caret = CaretText(line, column);
    if (state().sink) state().sink->ShowCaretPosition(line, column);
}

void SetOverwrite(bool on) {
    state().overwrite = on;
    if (state().sink) state().sink->ShowOverwrite(on);
}

void SetReadOnly(bool on) {
    state().readOnly = on;
    if (state().sink) state().sink->ShowReadOnly(on);
}

QString LastStatusText() {
    return state().text;
}
QString LastPrompt() {
    return state().prompt;
}
QString LastCaretText() {
    return state().caret;
}
bool LastOverwrite() {
    return state().overwrite;
}
bool LastReadOnly() {
    return state().readOnly;
}

void SetReporter(const void* view) {
    state().reporter = view;
}
bool IsReporter(const void* view) {
    // True for every view while no reporter is set.
    return !state().reporter || state().reporter == view;
}
const void* Reporter() {
    return state().reporter;
}
void ForgetReporter(const void* view) {
    // Only the current reporter clears the slot; another view going away leaves it set.
    if (state().reporter == view) state().reporter = nullptr;
}

void SetSink(Sink* sink) {
    state().sink = sink;
}
Sink* CurrentSink() {
    return state().sink;
}
} // namespace StatusBar
