/*
 * Shows the document's watch expressions in a three-column table, one row per entry of
 * doc_.watches, with watches_ holding the compiled form, the current value and the stop value for
 * the row of the same index. Rebuild recreates every row from the document, Compile parses a row's
 * text against the program's symbols, and FillRow evaluates it on the host's shown machine and
 * formats it by the row's combo box. A value that differs from the one recorded at the last stop
 * is drawn red, and IsChanged reads that colour back. filling_ is set while the code itself writes
 * cells, so the itemChanged handler ignores those writes.
 */
#include "simulator/WatchPanel.h"

#include "core/Machine.h"
#include "session/SourceDocument.h"
#include "simulator/PanelHost.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QStringList FormatNames = {QStringLiteral("Byte"), QStringLiteral("Word"),
                                 QStringLiteral("ASCII"), QStringLiteral("Signed")};

// Upper-case hex padded to digits, a 0 in front if the first digit is a letter, then h: 5 with 2
// digits gives 05h and 0xA5 gives 0A5h.
QString Hex(long v, int digits) {
    // The assembler's form: a leading 0 before a letter digit.
    QString text = QString::number(v, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
    if (text[0].isLetter()) text.prepend(QLatin1Char('0'));
    return text + QLatin1Char('h');
}

} // namespace

WatchPanel::WatchPanel(PanelHost& host, SourceDocument& doc, QWidget* parent)
    : QWidget(parent), host_(host), doc_(doc) {
    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("watchTable"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Expression"), QStringLiteral("Format"), QStringLiteral("Value")});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(ExpressionColumn, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(FormatColumn, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(ValueColumn, QHeaderView::Stretch);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    add_ = new QPushButton(QStringLiteral("&Add"), this);
    add_->setObjectName(QStringLiteral("watchAdd"));
    remove_ = new QPushButton(QStringLiteral("&Remove"), this);
    remove_->setObjectName(QStringLiteral("watchRemove"));
    for (QPushButton* b : {add_, remove_})
        b->setAutoDefault(false);
    connect(add_, &QPushButton::clicked, this, &WatchPanel::AddWatch);
    connect(remove_, &QPushButton::clicked, this, &WatchPanel::RemoveWatch);
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Only user edits of the expression column count; writes made while filling_ is set and
        // value cells are ignored.
        if (filling_ || item->column() != ExpressionColumn) return;
        const int row = item->row();
        const QString text = item->text().trimmed();
        if (text.isEmpty()) {
            // An emptied expression is a removed watch.
            table_->setCurrentCell(row, ExpressionColumn);
            // Queued so the rows are rebuilt after this signal has returned, not while the edited
            // item is still being reported.
            QMetaObject::invokeMethod(this, &WatchPanel::RemoveWatch, Qt::QueuedConnection);
            return;
        }
        // The document holds the text; the row is compiled and filled again at once, and Compile
        // resets its change mark.
        doc_.watches[row].text = text;
        Compile(row);
        FillRow(row);
        Store();
    });

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(add_);
    buttons->addWidget(remove_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    Rebuild();
}

QComboBox* WatchPanel::FormatBox(int row) const {
    return qobject_cast<QComboBox*>(table_->cellWidget(row, FormatColumn));
}

bool WatchPanel::IsChanged(int row) const {
    const QTableWidgetItem* item = table_->item(row, ValueColumn);
    // The red foreground set by FillRow is the change mark.
    return item != nullptr && item->foreground().color() == QColor(Qt::red);
}

// The rows from the document's list.
void WatchPanel::Rebuild() {
    filling_ = true;
    // Rows and watches_ are rebuilt together, so watches_[row] always belongs to table row row.
    table_->setRowCount(0);
    watches_.clear();
    for (int row = 0; row < doc_.watches.size(); ++row) {
        table_->insertRow(row);
        table_->setItem(row, ExpressionColumn, new QTableWidgetItem(doc_.watches[row].text));
        auto* value = new QTableWidgetItem;
        value->setFlags(value->flags() & ~Qt::ItemIsEditable);
        table_->setItem(row, ValueColumn, value);
        auto* format = new QComboBox;
        format->addItems(FormatNames);
        // A stored format outside the four names is clamped to Byte or Signed.
        format->setCurrentIndex(std::clamp(doc_.watches[row].format, 0, 3));
        connect(format, &QComboBox::currentIndexChanged, this, [this, format](int index) {
            // The combo's row is looked up when its index changes rather than fixed when the combo
            // is made.
            for (int r = 0; r < table_->rowCount(); ++r) {
                if (table_->cellWidget(r, FormatColumn) != format) continue;
                doc_.watches[r].format = index;
                // The same value in another form is no change.
                watches_[static_cast<std::size_t>(r)].everShown = false;
                FillRow(r);
                Store();
            }
        });
        table_->setCellWidget(row, FormatColumn, format);
        watches_.emplace_back();
        Compile(row);
    }
    filling_ = false;
    // Filled once every row and combo exists; each first fill sets that row's stop value, so no
    // row starts red.
    for (int row = 0; row < table_->rowCount(); ++row)
        FillRow(row);
    remove_->setEnabled(table_->rowCount() > 0);
}

void WatchPanel::Compile(int row) {
    Watch& w = watches_[static_cast<std::size_t>(row)];
    WatchExpressionError error;
    w.compiled = WatchExpression::Compile(doc_.watches[row].text.toStdString(),
                                          doc_.ProgramSymbols(), error);
    w.error = w.compiled ? QString() : QString::fromStdString(error.Text());
    w.everShown = false;
}

QString WatchPanel::Show(Format format, std::optional<long> address, long value,
                         const std::uint8_t* memory) {
    if (address) {
        const auto a = static_cast<std::uint16_t>(*address);
        // For a memory operand the value comes from memory: Word reads the low byte first and the
        // second address wraps, so 0FFFFh pairs with address 0.
        value =
            format == Word ? memory[a] | memory[static_cast<std::uint16_t>(a + 1)] << 8 : memory[a];
    }
    switch (format) {
    case Byte:
        // Masked to 8 bits: 300 gives 2Ch (44).
        return Hex(value & 0xFF, 2) + QStringLiteral(" (%1)").arg(value & 0xFF);
    case Word:
        return Hex(value & 0xFFFF, 4) + QStringLiteral(" (%1)").arg(value & 0xFFFF);
    case Ascii: {
        const int c = static_cast<int>(value & 0xFF);
        const QString shown =
            c >= 0x20 && c < 0x7F ? QStringLiteral("'%1'").arg(QChar(c)) : QStringLiteral("'.'");
        return shown + QStringLiteral(" (") + Hex(c, 2) + QLatin1Char(')');
    }
    case Signed:
        // Memory and 8-bit values as a signed byte, larger values as a word.
        if (address || (value >= 0 && value <= 0xFF))
            return QString::number(static_cast<std::int8_t>(value & 0xFF));
        if (value >= 0 && value <= 0xFFFF)
            return QString::number(static_cast<std::int16_t>(value & 0xFFFF));
        return QString::number(value);
    }
    return {};
}

void WatchPanel::FillRow(int row) {
    Watch& w = watches_[static_cast<std::size_t>(row)];
    const Machine& m = host_.ShownMachine();
    if (!w.compiled) {
        w.value = w.error;
    } else {
        const auto read = [&m](std::uint16_t a) { return m.memory[a]; };
        const std::optional<long> value = w.compiled->Evaluate(m.Regs(), read);
        if (!value) {
            // An evaluation with no result is reported as a division by zero.
            w.value = QStringLiteral("no value: division by zero");
        } else {
            const auto format = static_cast<Format>(FormatBox(row)->currentIndex());
            w.value = Show(format, w.compiled->Address(m.Regs(), read), *value, m.memory);
        }
    }
    // The first value after a compile or a format change becomes the stop value, so it is not
    // marked as changed.
    if (!w.everShown) {
        w.atStop = w.value;
        w.everShown = true;
    }
    // filling_ is saved and restored, so setText does not look like a user edit and a fill inside
    // another fill leaves the flag as it was.
    const bool filling = filling_;
    filling_ = true;
    QTableWidgetItem* item = table_->item(row, ValueColumn);
    item->setText(w.value);
    item->setForeground(w.value != w.atStop ? QColor(Qt::red) : palette().color(QPalette::Text));
    item->setToolTip(w.compiled ? QString() : w.error);
    filling_ = filling;
}

void WatchPanel::Refresh(bool atStop) {
    for (int row = 0; row < table_->rowCount(); ++row) {
        // Labels move with a Build; the panel reads its expressions again
        // once the machine is still.
        if (atStop) {
            // Each expression is compiled again against the current symbols; when that fails
            // compiled is left empty and FillRow shows the error.
            WatchExpressionError error;
            auto again = WatchExpression::Compile(doc_.watches[row].text.toStdString(),
                                                  doc_.ProgramSymbols(), error);
            Watch& w = watches_[static_cast<std::size_t>(row)];
            if (!again) w.error = QString::fromStdString(error.Text());
            w.compiled = std::move(again);
        }
        FillRow(row);
    }
    // While running, values are only compared with the last stop's values, so red shows what
    // changed since that stop.
    if (!atStop) return;
    // The stop's values are what the next changes are marked against; the
    // marks of this stop stay until the next.
    for (Watch& w : watches_)
        w.atStop = w.value;
}

void WatchPanel::AddWatch() {
    // The new entry starts with empty text and the Byte format, and its expression cell is opened
    // for editing at once.
    doc_.watches.append({QString(), Byte});
    // A row to type in; it becomes a watch once it has text.
    Rebuild();
    const int row = table_->rowCount() - 1;
    table_->setCurrentCell(row, ExpressionColumn);
    table_->editItem(table_->item(row, ExpressionColumn));
}

void WatchPanel::RemoveWatch() {
    const int row = table_->currentRow();
    // With no current row this is -1 and nothing is removed.
    if (row < 0 || row >= doc_.watches.size()) return;
    doc_.watches.removeAt(row);
    Rebuild();
    // The selection moves to the row that took the removed one's place, or to the new last row.
    if (table_->rowCount() > 0) table_->setCurrentCell(std::min(row, table_->rowCount() - 1), 0);
    Store();
}

void WatchPanel::Store() {
    // Empty rows being typed are not kept.
    doc_.StoreBreakpointMarks();
}
