#pragma once

#include "simulator/PanelList.h"

// Memory Dump panel: one byte per row, "%04x %02x", over the 64 KiB.
class MemoryPanel : public PanelList {
    Q_OBJECT
public:
    explicit MemoryPanel(PanelHost& host, QWidget* parent = nullptr);

    std::uint16_t Fill(std::uint16_t first, bool markChanges) override;
    void PlusKey() override;
    void MinusKey() override;
    void Modify() override;
};
