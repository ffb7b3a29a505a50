#pragma once

#include "UiTestSupport.h"
#include "simulator/SimulatorWindow.h"

#include "core/RunController.h"
#include "editor/EditorPreferences.h"
#include "editor/SourceEditor.h"
#include "session/SourceDocument.h"
#include "session/StatusBar.h"
#include "shell/DebugBridge.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>

#include <memory>

// Records every status-bar message in order.
class RecordingStatus final : public StatusBar::Sink {
public:
    RecordingStatus() { StatusBar::SetSink(this); }
    ~RecordingStatus() override { StatusBar::SetSink(nullptr); }
    void ShowStatusText(const QString& text) override { texts.push_back(text); }
    void ShowPrompt(const QString&) override {}
    void ShowCaretPosition(int, int) override {}
    void ShowOverwrite(bool) override {}
    void ShowReadOnly(bool) override {}
    QStringList texts;
};

// Keeps the document's run controller running an endless loop at 0xFF00 for
// one scope, for tests of what is refused while a program runs.
class EndlessRun {
public:
    explicit EndlessRun(SourceDocument& doc) : doc_(doc), pc_(doc.GetMachine().PC) {
        Machine& m = doc.GetMachine();
        saved_ = {m.memory[0xFF00], m.memory[0xFF01], m.memory[0xFF02]};
        m.memory[0xFF00] = 0xC3; // jmp ff00
        m.memory[0xFF01] = 0x00;
        m.memory[0xFF02] = 0xFF;
        m.PC = 0xFF00;
        started_ = doc.RunControl().Run();
        EXPECT_TRUE(started_);
    }
    ~EndlessRun() {
        doc_.RunControl().Stop();
        doc_.RunControl().Join();
        Machine& m = doc_.GetMachine();
        for (int i = 0; i < 3; ++i)
            m.memory[0xFF00 + i] = saved_[static_cast<std::size_t>(i)];
        m.PC = pc_;
    }

private:
    SourceDocument& doc_;
    std::uint16_t pc_;
    std::array<std::uint8_t, 3> saved_{};
    bool started_ = false;
};

// A document with one editor view on it, shown offscreen; the view talks to
// the document's simulator window through the shell's bridge, as in the IDE.
class EditorFixture : public testing::Test {
protected:
    void SetUp() override {
        StatusBar::SetReporter(nullptr);
        EditorPreferences::Set(true, true);
        doc = std::make_unique<SourceDocument>();
        doc->OnNewDocument();
        view = MakeView();
        view->resize(640, 360);
        view->show();
    }

    // Another view of the document, as a split pane makes it.
    std::unique_ptr<SourceEditor> MakeView() {
        DebugBridge& bridge = DebugBridge::Of(*doc);
        auto made = std::make_unique<SourceEditor>(doc.get(), bridge, nullptr);
        bridge.AddView(*made);
        return made;
    }
    SimulatorWindow* Simulator() { return DebugBridge::Of(*doc).Window(); }

    void TearDown() override {
        view.reset();
        doc.reset();
        EditorPreferences::Set(true, true);
        StatusBar::SetStatusText(QString());
    }

    // Closes the simulator window a successful Build opened, so that the next
    // Build runs.
    void CloseSimulator() {
        if (SimulatorWindow* sim = Simulator()) {
            sim->Stop();
            sim->Close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Replaces the text (no modification left behind).
    void SetText(const char* text) {
        view->setText(QString::fromLatin1(text));
        doc->SetModifiedFlag(false);
    }

    // A source file in the test's temporary folder.
    QString WriteSource(const QString& name, const QByteArray& text) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // Styles everything as painting would.
    void Colourise() { view->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1); }

    int StyleAt(int line, int column) const {
        const long pos =
            view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line) + column;
        return static_cast<int>(view->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, pos));
    }

    QTemporaryDir dir;
    std::unique_ptr<SourceDocument> doc;
    std::unique_ptr<SourceEditor> view;
};
