#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <vector>

class SymbolTable;

// The program's labels and .equ names with their values in hex and decimal,
// sortable by any column. Activating a row (double click, Enter) reports the
// symbol.
class SymbolList : public QTreeWidget {
    Q_OBJECT
public:
    struct Symbol {
        QString name;
        std::uint16_t value = 0;
        bool label = false;
    };
    enum Column { NameColumn, HexColumn, DecimalColumn };

    explicit SymbolList(QWidget* parent = nullptr);

    void SetSymbols(const std::vector<Symbol>& symbols);
    // The assembler's labels and .equ names.
    void SetSymbols(const SymbolTable& table);
    // The symbol shown in row (in the current sort order).
    Symbol At(int row) const;

    QSize sizeHint() const override;

signals:
    void SymbolActivated(const SymbolList::Symbol& symbol);
};
