#pragma once

#include "EditorFixture.h"

#include "shell/SourceDocument.h"
#include "simulator/InstructionPanel.h"
#include "simulator/PanelHost.h"

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>

// A panel host over a document's machine, with the document's flags.
class DocPanelHost : public PanelHost {
public:
    explicit DocPanelHost(SourceDocument& doc) : doc_(doc) {}
    Machine& GetMachine() override { return doc_.GetMachine(); }
    const Machine& ShownMachine() override { return doc_.GetMachine(); }
    bool IsRunning() const override { return doc_.running.load(); }
    bool IsRunThreadActive() const override { return doc_.runThread.load(); }
    void StackChanged() override {}
    void PcChanged() override {}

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
        list = std::make_unique<InstructionPanel>(*host, doc.get(), view.get());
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
