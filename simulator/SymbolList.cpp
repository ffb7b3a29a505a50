/*
 * Shows symbols in a three-column tree that sorts by whichever header was clicked. Each row keeps
 * the symbol's raw value and label flag as item data of column 0 under two user roles. That lets
 * At rebuild a Symbol from any row without parsing the displayed text. The SymbolTable overload
 * converts the assembler's table into Symbols and passes them to the vector overload, which
 * replaces every row. Activating a row emits SymbolActivated with the symbol At reads back from
 * it.
 */
#include "simulator/SymbolList.h"

#include "asm/SymbolTable.h"
#include "simulator/SimFont.h"

#include <QHeaderView>

namespace {
constexpr int ValueRole = Qt::UserRole;
constexpr int LabelRole = Qt::UserRole + 1;

// Values sort as numbers, names as text.
class SymbolItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The Hex and Decimal columns compare the stored value rather than the text, so "9" sorts
    // before "10".
    bool operator<(const QTreeWidgetItem& other) const override {
        // An item outside a tree falls back to column 0, the name order.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == SymbolList::NameColumn) return QTreeWidgetItem::operator<(other);
        return data(0, ValueRole).toInt() < other.data(0, ValueRole).toInt();
    }
};
} // namespace

SymbolList::SymbolList(QWidget* parent) : QTreeWidget(parent) {
    setFont(SimFixedFont(font().pointSize()));
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Hex"), QStringLiteral("Decimal")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(true);
    // Rows start ordered by value, lowest first.
    sortByColumn(HexColumn, Qt::AscendingOrder);
    // Names that share a start ("find_solution1", "find_solution2") still
    // differ when elided.
    setTextElideMode(Qt::ElideMiddle);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    header()->setSectionResizeMode(HexColumn, QHeaderView::ResizeToContents);
    header()->setSectionResizeMode(DecimalColumn, QHeaderView::ResizeToContents);
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // The item's index is its place in the current sort order, which is the row At reads.
        if (item) emit SymbolActivated(At(indexOfTopLevelItem(item)));
    });
}

void SymbolList::SetSymbols(const std::vector<Symbol>& symbols) {
    // Sorting is off while rows go in, so they are not re-sorted on each insert; turning it back
    // on sorts them once by the current column.
    setSortingEnabled(false);
    clear();
    for (const Symbol& s : symbols) {
        auto* item = new SymbolItem(this);
        item->setText(NameColumn, s.name);
        item->setText(HexColumn, QString::asprintf("%04x", s.value));
        item->setText(DecimalColumn, QString::number(s.value));
        item->setTextAlignment(HexColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(DecimalColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, ValueRole, int(s.value));
        item->setData(0, LabelRole, s.label);
        // A name too long for its column is elided; the tooltip has it whole.
        item->setToolTip(NameColumn,
                         QStringLiteral("%1 (%2)").arg(s.name, s.label ? QStringLiteral("label")
                                                                       : QStringLiteral(".equ")));
    }
    setSortingEnabled(true);
}

SymbolList::Symbol SymbolList::At(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    // A row out of range gives an empty name, value 0 and label false.
    if (!item) return {};
    return {item->text(NameColumn), static_cast<std::uint16_t>(item->data(0, ValueRole).toInt()),
            item->data(0, LabelRole).toBool()};
}

QSize SymbolList::sizeHint() const {
    // Room for about thirty digits in width, 200 pixels high.
    return {QFontMetrics(font()).horizontalAdvance(QStringLiteral("0")) * 30, 200};
}

void SymbolList::SetSymbols(const SymbolTable& table) {
    std::vector<Symbol> symbols;
    symbols.reserve(static_cast<std::size_t>(table.Count()));
    for (int i = 0; i < table.Count(); ++i)
        symbols.push_back({QString::fromStdString(table.Name(i)), table.Value(i),
                           table.KindOf(i) == SymbolTable::Kind::Label});
    SetSymbols(symbols);
}
