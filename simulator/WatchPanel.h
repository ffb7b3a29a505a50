#pragma once

#include "core/WatchExpression.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class PanelHost;
class QComboBox;
class QPushButton;
class QTableWidget;
class SourceDocument;

// The Watches panel: expressions over the program's symbols and the machine,
// each shown in a format of the user's choice (byte, word, ASCII, signed)
// and red while its value differs from the one at the last stop. The
// expressions are the document's, kept with its breakpoints.
class WatchPanel : public QWidget {
    Q_OBJECT
public:
    enum Format { Byte, Word, Ascii, Signed };
    enum Column { ExpressionColumn, FormatColumn, ValueColumn };

    WatchPanel(PanelHost& host, SourceDocument& doc, QWidget* parent = nullptr);

    // Every value again from the state shown. At a stop (no run going on)
    // the values become the ones later changes are marked against; the
    // expressions are read again first, as a Build may have moved labels.
    void Refresh(bool atStop);

    QTableWidget* Table() const { return table_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* RemoveButton() const { return remove_; }
    QComboBox* FormatBox(int row) const;
    // Whether a row's value is marked as changed.
    bool IsChanged(int row) const;

    // What a watch shows, for a value or the memory at an address.
    static QString Show(Format format, std::optional<long> address, long value,
                        const std::uint8_t* memory);

    // Add: a new row whose expression is being typed.
    void AddWatch();
    void RemoveWatch();

private:
    struct Watch {
        std::optional<WatchExpression> compiled;
        QString error;
        QString value;
        QString atStop; // the value at the last stop
        bool everShown = false;
    };
    void Rebuild();
    void Compile(int row);
    void FillRow(int row);
    void Store();

    PanelHost& host_;
    SourceDocument& doc_;
    QTableWidget* table_;
    QPushButton* add_;
    QPushButton* remove_;
    std::vector<Watch> watches_;
    bool filling_ = false;
};
