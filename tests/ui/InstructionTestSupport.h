#pragma once

#include "EditorFixture.h"

#include "session/SourceDocument.h"
#include "simulator/InstructionPanel.h"
#include "simulator/PanelHost.h"

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>

// A panel host over a document's machine, with run flags a test sets.
class DocPanelHost : public PanelHost {
public:
    explicit DocPanelHost(SourceDocument& doc) : doc_(doc) {}
    Machine& GetMachine() override { return doc_.GetMachine(); }
    const Machine& ShownMachine() override { return shown != nullptr ? *shown : doc_.GetMachine(); }
    bool IsRunning() const override { return running; }
    bool IsRunThreadActive() const override { return runThread; }
    void StackChanged() override {}
    void PcChanged() override {}

    bool running = false;
    bool runThread = false;
    // What the panels show instead of the machine (a run's copy); nullptr: the machine.
    const Machine* shown = nullptr;

private:
    SourceDocument& doc_;
};

// Runs act on the next modal dialog of type Dialog once it is up.
template <class Dialog> void WhenModal(std::function<void(Dialog*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

// An editor on a document plus an Instructions panel on the same document.
class InstructionFixture : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        host = std::make_unique<DocPanelHost>(*doc);
    }
    void TearDown() override {
        list.reset();
        host.reset();
        EditorFixture::TearDown();
    }
    void MakeList(int height = 300) {
        list = std::make_unique<InstructionPanel>(*host, doc.get(), view->Debug());
        list->resize(260, height);
        list->show();
        list->Bind();
    }
    Machine& M() { return doc->GetMachine(); }
    std::uint16_t RowAddress(int i) const { return list->RowAt(i).address & 0xFFFF; }
    std::uint16_t LastRowAddress() const { return RowAddress(list->VisibleRows() - 1); }
    QImage Picture() const { return list->viewport()->grab().toImage(); }

    RecordingMessages messages;
    std::unique_ptr<DocPanelHost> host;
    std::unique_ptr<InstructionPanel> list;
};
