#pragma once

#include "simulator/PanelList.h"

#include <array>
#include <vector>

// Memory Dump panel over the 64 KiB: one byte per row ("%04x %02x"), or, when
// switched from its context menu, rows of 16 bytes with their characters.
// The choice is kept in the settings for the next panel.
class MemoryPanel : public PanelList {
    Q_OBJECT
public:
    static constexpr int RowBytes = 16;

    explicit MemoryPanel(PanelHost& host, QWidget* parent = nullptr);

    std::uint16_t Fill(std::uint16_t first, bool markChanges) override;
    void PlusKey() override;
    void MinusKey() override;
    void Modify() override;
    void GoToAddress() override;
    void ShowAddress(std::uint16_t address) override;

    bool IsHexAscii() const { return hexAscii_; }
    // Switches the row format, keeping the cursor's byte on view.
    void SetHexAscii(bool on);
    QAction* HexAsciiAction() const { return hexAsciiAction_; }
    // "Load Intel HEX..." of the context menu; the window does the loading.
    QAction* LoadHexAction() const { return loadHexAction_; }
    // The byte the cursor is on: its row's address, plus the column in rows
    // of 16 bytes.
    std::uint16_t CursorByteAddress() const;
    int CursorColumn() const { return column_; }
    // Whether byte column of row changed at the last fill (rows of 16 bytes).
    bool ByteChanged(int row, int column) const;

signals:
    void LoadHexRequested();

protected:
    void PrepareMenu() override;
    void AfterLayout() override;
    bool OwnsKey(int key, Qt::KeyboardModifiers modifiers) const override;
    bool OnKey(int key, Qt::KeyboardModifiers modifiers) override;
    void DrawRowText(QPainter& painter, int row, const QColor& colour) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ApplyWidth();
    // Character index in a 16-byte row of byte column's hex digits and of its
    // character.
    static int HexIndex(int column) { return 6 + 3 * column; }
    static int CharIndex(int column) { return 6 + 3 * RowBytes + 1 + column; }

    bool hexAscii_ = false;
    int column_ = 0;
    int normalMinWidth_ = -1;
    QAction* hexAsciiAction_ = nullptr;
    QAction* loadHexAction_ = nullptr;
    std::vector<std::array<std::uint8_t, RowBytes>> shownBytes_; // per row, for change marking
    std::vector<std::uint16_t> changedBytes_;                    // per row, one bit a column
};
