#pragma once

#include "simulator/SimulatorWindow.h"
#include "simulator/SimulatorLauncher.h"
#include "UiTestSupport.h"

#include "editor/SourceEditor.h"
#include "editor/EditorPreferences.h"
#include "shell/ActiveContext.h"
#include "shell/SourceDocument.h"
#include "shell/StatusBar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// Records every status-bar message in order.
class RecordingStatus final : public StatusBar::Sink {
public:
    RecordingStatus() { StatusBar::SetSink(this); }
    ~RecordingStatus() override { StatusBar::SetSink(nullptr); }
    void ShowStatusText(const QString& text) override { texts.push_back(text); }
    void ShowCaretPosition(int, int) override {}
    void ShowOverwrite(bool) override {}
    void ShowReadOnly(bool) override {}
    QStringList texts;
};

// A document with one editor view on it, shown offscreen.
class EditorFixture : public testing::Test {
protected:
    void SetUp() override {
        ActiveContext::Publish(nullptr, nullptr, nullptr);
        EditorPreferences::Set(true, true);
        doc = std::make_unique<SourceDocument>();
        doc->OnNewDocument();
        view = std::make_unique<SourceEditor>(doc.get(), nullptr);
        view->resize(640, 360);
        view->show();
    }

    void TearDown() override {
        view.reset();
        doc.reset();
        EditorPreferences::Set(true, true);
        StatusBar::SetStatusText(QString());
    }

    // Closes the simulator window a successful Build opened, so that the next
    // Build runs.
    void CloseSimulator() {
        if (SimulatorWindow* sim = SimulatorOf(doc.get())) {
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
        const long pos = view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line) + column;
        return static_cast<int>(view->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, pos));
    }

    QTemporaryDir dir;
    std::unique_ptr<SourceDocument> doc;
    std::unique_ptr<SourceEditor> view;
};
