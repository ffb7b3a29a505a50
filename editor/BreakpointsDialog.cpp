#include "editor/BreakpointsDialog.h"

#include "editor/SourceEditor.h"
#include "session/DebugChannel.h"
#include "session/InstructionText.h"
#include "session/SourceDocument.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

BreakpointsDialog::BreakpointsDialog(SourceDocument& doc, SourceEditor& view, QWidget* owner)
    : QDialog(owner), doc_(&doc), view_(&view) {
    setWindowTitle(QStringLiteral("Breakpoints"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("1038"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    remove_ = new QPushButton(QStringLiteral("&Remove"), this);
    removeAll_ = new QPushButton(QStringLiteral("Remove &All"), this);
    for (QPushButton* b : {cancel_, remove_, removeAll_})
        b->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &BreakpointsDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &BreakpointsDialog::reject);
    connect(remove_, &QPushButton::clicked, this, &BreakpointsDialog::Remove);
    connect(removeAll_, &QPushButton::clicked, this, &BreakpointsDialog::RemoveAll);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok_, cancel_, remove_, removeAll_})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* row = new QHBoxLayout;
    row->addWidget(list_, 1);
    row->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    // Before the first Build the list is empty though the editor shows marks:
    // say where the entries come from.
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("breakpointsNote"));
    note_->setWordWrap(true);
    if (doc_ && !doc_->built) {
        int marked = 0;
        for (int line = 0; line < view.LineCount(); ++line)
            if (view.LineFlags(line) & (LINE_BREAKPOINT | LINE_BREAKPOINT_OFF)) ++marked;
        note_->setText(marked == 1 ? QStringLiteral("1 line is marked in the editor. A Build (F7) "
                                                    "lists it here by address.")
                                   : QStringLiteral("%1 lines are marked in the editor. A Build "
                                                    "(F7) lists them here by address.")
                                         .arg(marked));
    } else {
        note_->hide();
    }
    layout->addWidget(note_);
    layout->addLayout(row, 1);
    resize(440, 220);

    if (doc_) {
        // The user's entries as they are now; a run's temporary breakpoint is
        // not one of them.
        std::vector<BreakpointEntry> entries;
        doc_->RunControl().EditBreakpoints([&](BreakpointList& l) { entries = l.Breakpoints(); });
        // During a run the machine belongs to the run thread: read its copy.
        std::unique_ptr<MachineSnapshot> copy;
        if (doc_->RunControl().IsBusy()) {
            copy = std::make_unique<MachineSnapshot>();
            doc_->RunControl().CopySnapshot(*copy);
        }
        for (const BreakpointEntry& e : entries) {
            const QByteArray text = (copy ? InstructionTextAt(copy->memory, e.address)
                                          : InstructionTextAt(doc_->GetMachine().memory, e.address))
                                        .toLatin1();
            const QString item = e.line >= 0
                                     ? QString::asprintf("0x%04x %.10s,  at Line %d", e.address,
                                                         text.constData(), e.line + 1)
                                     : QString::asprintf("0x%04x %s", e.address, text.constData());
            auto* it = new QListWidgetItem(item, list_);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(e.enabled ? Qt::Checked : Qt::Unchecked);
            shown_.push_back(e.address);
        }
    }
    UpdateButtons();
}

void BreakpointsDialog::UpdateButtons() {
    const bool any = list_->count() > 0;
    remove_->setEnabled(any);
    removeAll_->setEnabled(any);
}

void BreakpointsDialog::Remove() {
    int s = list_->currentRow();
    if (s < 0 || !list_->currentItem() || !list_->currentItem()->isSelected()) return;
    removed_.push_back(shown_[static_cast<std::size_t>(s)]);
    shown_.erase(shown_.begin() + s);
    delete list_->takeItem(s);
    if (s >= list_->count()) s = list_->count() - 1;
    if (s >= 0) list_->setCurrentRow(s, QItemSelectionModel::ClearAndSelect);
    UpdateButtons();
}

void BreakpointsDialog::RemoveAll() {
    removed_.insert(removed_.end(), shown_.begin(), shown_.end());
    shown_.clear();
    list_->clear();
    UpdateButtons();
}

void BreakpointsDialog::accept() {
    if (doc_ && view_) {
        for (std::uint16_t a : removed_)
            view_->RemoveBreakpointAt(a);
        for (int i = 0; i < list_->count(); ++i) {
            const std::uint16_t a = shown_[static_cast<std::size_t>(i)];
            const bool checked = list_->item(i)->checkState() == Qt::Checked;
            bool enabled = false;
            doc_->RunControl().ReadBreakpoints(
                [&](const BreakpointList& l) { enabled = l.IsBreakpointEnabled(a); });
            if (checked != enabled) view_->SwitchBreakpointAt(a);
        }
        if (view_->Debug().IsSimulatorOpen()) {
            emit doc_->BreakpointsChanged();
            view_->Debug().RefreshSimulator();
        }
    }
    QDialog::accept();
}
