#pragma once

#include "OrvantaVersion.h"
#include "shell/RecentFileList.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class MainWindow;
class SourceDocument;
class QsciPrinter;

// The application: start-up, the documents, the recent-file list and the
// help key. One per process;
// QApplication must exist first.
class Application : public QObject {
    Q_OBJECT
public:
    static constexpr const char* Version = ORVANTA_VERSION;

    explicit Application(QObject* parent = nullptr);
    ~Application() override;
    static Application* Instance();

    // Start-up: settings and recent files, the main window with its splash,
    // then the command line (arguments without the program name): each file
    // name opens that file in its own window, in order; none opens a new
    // document. "--no-splash" skips the splash. False when start-up failed.
    bool InitInstance(const QStringList& arguments);
    MainWindow* MainFrame() const { return mainFrame_.get(); }

    // File New: a new untitled document ("noname1", "noname2", ...) in a window.
    SourceDocument* OnFileNew();
    // File Open with the file dialog.
    void OnFileOpen();
    // Opens path in a window (an open document with that path is activated
    // instead); failures are reported and give nullptr.
    SourceDocument* OpenDocumentFile(const QString& path);
    // Opens recent-file entry index; a file that cannot be opened leaves the list.
    void OpenRecentFile(int index);
    // What the status bar says when a close is refused because the
    // document's simulator window is open.
    static constexpr const char* StopDebuggingFirst = "Stop debugging first (Shift+F5)";

    // The save question, then whether doc may close: false on Cancel, and
    // while its simulator window is open (brought forward, and the status bar
    // says why).
    bool CanClose(SourceDocument* doc);
    // CanClose, then every window closed and the document deleted.
    bool CloseDocument(SourceDocument* doc);
    // Exit: the save question for every modified document, then false while
    // a simulator window is open; otherwise every document closed.
    bool CloseAllDocuments();
    // After the main window closed (Exit or its close box): every other
    // window closes and the event loop ends.
    void MainWindowClosed();
    QList<SourceDocument*> Documents() const;

    RecentFileList& RecentFiles() { return recentFiles_; }
    // The session's printer: Print Setup changes it, Print and Print Preview
    // use it.
    QsciPrinter& Printer();
    // Print Setup.
    void OnFilePrintSetup();
    void OnAppAbout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddDocument(std::unique_ptr<SourceDocument> doc);
    void FrameClosed(SourceDocument* doc);
    bool HandleDrop(QWidget* target, QEvent* event);

    std::unique_ptr<MainWindow> mainFrame_;
    std::vector<std::unique_ptr<SourceDocument>> documents_;
    RecentFileList recentFiles_;
    std::unique_ptr<QsciPrinter> printer_;
    int untitledCount_ = 0;
    const QEvent* lastKeyPress_ = nullptr;
};
