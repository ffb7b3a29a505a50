/*
 * Shows the document's breakpoints with check boxes and collects removals, enable changes and
 * condition edits until OK. The constructor copies the entries and fills five vectors parallel to
 * the list rows: addresses, lines, texts without condition, conditions and edited flags. Remove
 * and RemoveAll erase from all of them together and move addresses to removed_. accept applies the
 * changes through the editor view and refreshes an open simulator; Cancel applies none of them.
 */
#include "editor/BreakpointsDialog.h"

#include "editor/BreakpointConditionDialog.h"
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
    // The object name is the IDC_BREAKPOINT_LIST number as text.
    list_->setObjectName(QStringLiteral("1038"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    remove_ = new QPushButton(QStringLiteral("&Remove"), this);
    removeAll_ = new QPushButton(QStringLiteral("Remove &All"), this);
    condition_ = new QPushButton(QStringLiteral("&Condition..."), this);
    // Only OK is the default button, so Enter in the dialog presses OK and not one of the others.
    for (QPushButton* b : {cancel_, remove_, removeAll_, condition_})
        b->setAutoDefault(false);
    connect(condition_, &QPushButton::clicked, this, &BreakpointsDialog::EditCondition);
    connect(ok_, &QPushButton::clicked, this, &BreakpointsDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &BreakpointsDialog::reject);
    connect(remove_, &QPushButton::clicked, this, &BreakpointsDialog::Remove);
    connect(removeAll_, &QPushButton::clicked, this, &BreakpointsDialog::RemoveAll);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok_, cancel_, remove_, removeAll_, condition_})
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
    // Marks are counted over every editor line, enabled or switched off; a single mark takes the
    // singular sentence.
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
        // EditBreakpoints gives access to the list; this lambda only copies the entries out.
        doc_->RunControl().EditBreakpoints([&](BreakpointList& l) { entries = l.Breakpoints(); });
        // During a run the machine belongs to the run thread: read its copy.
        std::unique_ptr<MachineSnapshot> copy;
        if (doc_->RunControl().IsBusy()) {
            copy = std::make_unique<MachineSnapshot>();
            doc_->RunControl().CopySnapshot(*copy);
        }
        for (const BreakpointEntry& e : entries) {
            // The Latin-1 bytes feed asprintf's %s; with a line the text is cut to ten characters
            // by %.10s.
            const QByteArray text = (copy ? InstructionTextAt(copy->memory, e.address)
                                          : InstructionTextAt(doc_->GetMachine().memory, e.address))
                                        .toLatin1();
            const QString item = e.line >= 0
                                     ? QString::asprintf("0x%04x %.10s,  at Line %d", e.address,
                                                         text.constData(), e.line + 1)
                                     : QString::asprintf("0x%04x %s", e.address, text.constData());
            auto* it = new QListWidgetItem(list_);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(e.enabled ? Qt::Checked : Qt::Unchecked);
            shown_.push_back(e.address);
            // A line's condition is kept with its mark, written as given; an
            // entry set by address (F9 in the simulator) has its line too.
            int line = e.line;
            int found = 0;
            // FindLine gives 1-based source lines, as the debug records hold them, hence found -
            // 1.
            if (line < 0 && doc_->DebugData().FindLine(e.address, found)) line = found - 1;
            lines_.push_back(line);
            texts_.push_back(item);
            Condition c;
            // Entries with a line take the condition the document keeps for that line; others use
            // the condition stored in the entry itself.
            if (line >= 0) {
                const SourceDocument::BreakpointCondition kept = doc_->ConditionOfLine(line);
                c = {kept.text, kept.hitTarget};
            } else {
                c = {e.condition ? QString::fromStdString(e.condition->Text()) : QString(),
                     e.hitTarget};
            }
            conditions_.push_back(c);
            conditionEdited_.push_back(false);
            // The row's text is built after its vectors are filled, since ItemText reads them by
            // row index.
            it->setText(ItemText(list_->count() - 1));
        }
    }
    UpdateButtons();
}

// Appends the condition and hit target to the stored text; an empty condition and a zero target
// add nothing, so "A == 5" with target 3 gives "  when A == 5  on hit 3".
QString BreakpointsDialog::ItemText(int row) const {
    const auto i = static_cast<std::size_t>(row);
    QString text = texts_[i];
    const Condition& c = conditions_[i];
    if (!c.text.isEmpty()) text += QStringLiteral("  when ") + c.text;
    if (c.hitTarget > 0) text += QStringLiteral("  on hit %1").arg(c.hitTarget);
    return text;
}

void BreakpointsDialog::EditCondition() {
    const int s = list_->currentRow();
    // Acts only on a row that is selected, not merely current; a closed view leaves nothing to
    // check against.
    if (s < 0 || !view_ || !list_->currentItem() || !list_->currentItem()->isSelected()) return;
    const auto i = static_cast<std::size_t>(s);
    // The check lambda holds a guarded pointer, so a view destroyed while the dialog is open makes
    // every text pass.
    const QPointer<SourceEditor> view = view_;
    BreakpointConditionDialog dialog(
        conditions_[i].text, conditions_[i].hitTarget,
        [view](const QString& text) {
            return view ? view->CheckBreakpointCondition(text) : std::nullopt;
        },
        this);
    // A cancelled condition dialog leaves the entry and its edited flag as they were.
    if (dialog.exec() != QDialog::Accepted) return;
    conditions_[i] = {dialog.Condition(), dialog.HitTarget()};
    conditionEdited_[i] = true;
    list_->item(s)->setText(ItemText(s));
}

void BreakpointsDialog::UpdateButtons() {
    const bool any = list_->count() > 0;
    remove_->setEnabled(any);
    removeAll_->setEnabled(any);
    condition_->setEnabled(any);
}

void BreakpointsDialog::Remove() {
    int s = list_->currentRow();
    if (s < 0 || !list_->currentItem() || !list_->currentItem()->isSelected()) return;
    // Every parallel vector loses the same row so that row i keeps meaning the same entry in all
    // of them.
    removed_.push_back(shown_[static_cast<std::size_t>(s)]);
    shown_.erase(shown_.begin() + s);
    lines_.erase(lines_.begin() + s);
    texts_.erase(texts_.begin() + s);
    conditions_.erase(conditions_.begin() + s);
    conditionEdited_.erase(conditionEdited_.begin() + s);
    delete list_->takeItem(s);
    // Selection moves to the next row, or to the last one when the removed row was last; an
    // emptied list selects none.
    if (s >= list_->count()) s = list_->count() - 1;
    if (s >= 0) list_->setCurrentRow(s, QItemSelectionModel::ClearAndSelect);
    UpdateButtons();
}

void BreakpointsDialog::RemoveAll() {
    removed_.insert(removed_.end(), shown_.begin(), shown_.end());
    shown_.clear();
    lines_.clear();
    texts_.clear();
    conditions_.clear();
    conditionEdited_.clear();
    list_->clear();
    UpdateButtons();
}

void BreakpointsDialog::accept() {
    if (doc_ && view_) {
        // Removed addresses are no longer in shown_, so the loop below never switches or
        // conditions them.
        for (std::uint16_t a : removed_)
            view_->RemoveBreakpointAt(a);
        for (int i = 0; i < list_->count(); ++i) {
            const std::uint16_t a = shown_[static_cast<std::size_t>(i)];
            const bool checked = list_->item(i)->checkState() == Qt::Checked;
            bool enabled = false;
            // SwitchBreakpointAt is called only when the check box differs from the list's current
            // enabled state.
            doc_->RunControl().ReadBreakpoints(
                [&](const BreakpointList& l) { enabled = l.IsBreakpointEnabled(a); });
            if (checked != enabled) view_->SwitchBreakpointAt(a);
            const auto k = static_cast<std::size_t>(i);
            // Only conditions changed in this dialog are written back, so untouched entries keep
            // theirs as stored.
            if (conditionEdited_[k])
                view_->SetBreakpointCondition(a, lines_[k], conditions_[k].text,
                                              conditions_[k].hitTarget);
        }
        if (view_->Debug().IsSimulatorOpen()) {
            emit doc_->BreakpointsChanged();
            view_->Debug().RefreshSimulator();
        }
    }
    QDialog::accept();
}
