#pragma once

#include "session/DebugChannel.h"

#include <QList>
#include <QObject>
#include <QPointer>

class SimulatorWindow;
class SourceDocument;
class SourceEditor;

// The debug channel of one document: joins its editor views to its simulator
// window. Every view of the document gets it at construction; it opens the
// window after a Build and passes the window to it. The window's requests go
// to the view that opened it, or to another view of the document once that
// one has gone (breakpoint marks live in the shared text, so they show in
// every view).
class DebugBridge : public QObject, public DebugChannel {
    Q_OBJECT
public:
    // doc's bridge, made on first use; a child of doc, it lives as long as doc.
    static DebugBridge& Of(SourceDocument& doc);

    // A new view of the document.
    void AddView(SourceEditor& view);
    // The document's open simulator window, or nullptr.
    SimulatorWindow* Window() const;
    // True while doc's simulator window is closing: it has stopped the run
    // and waits for the run thread to end. The document must stay until then.
    static bool IsWindowClosing(SourceDocument& doc);
    // Deletes doc's simulator window now, open or closed and waiting to be
    // deleted: it refers to the document, which is about to go. Not while
    // IsWindowClosing.
    static void DestroyWindowOf(SourceDocument& doc);

    // Editor to simulator window.
    bool IsSimulatorOpen() const override;
    void OpenSimulator(QWidget& view) override;
    void RefreshSimulator() override;
    void Run() override;
    void StepInto() override;
    void StepOver() override;
    void StepOut() override;
    void Animate() override;
    void StepBack() override;
    void ReverseRun() override;
    void RunToAddress(std::uint16_t address) override;
    void StopAndClose() override;
    void ShowInterrupts() override;
    void ShowKitBoard() override;
    void ShowDisassemblyAt(std::uint16_t address) override;

    // Simulator window to editor.
    void ShowExecutionLine() override;
    void ShowExecutionLineAt(std::uint16_t pc) override;
    void ShowSourceLine(std::uint16_t address) override;
    void ToggleBreakpointAt(std::uint16_t address) override;
    void SwitchBreakpointAt(std::uint16_t address) override;
    void SavePlacement(const QByteArray& placement) override;

signals:
    // The simulator window opened or closed, or a run started or ended: what
    // the editor's run commands may do has changed.
    void StateChanged();

private:
    explicit DebugBridge(SourceDocument& doc);
    SourceEditor* View() const;

    SourceDocument& doc_;
    QList<QPointer<SourceEditor>> views_;
    QPointer<SourceEditor> opener_;    // the view that opened the window
    QPointer<SimulatorWindow> window_; // until deleted, also after it closed
    bool windowClosed_ = false;        // window_ has finished closing
};
