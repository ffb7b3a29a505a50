#pragma once

#include "simulator/PanelList.h"

// Stack panel: the words at SP, SP+2, ... one per row, each after its
// address ("FFEE: SP   0000").
class StackPanel : public PanelList {
    Q_OBJECT
public:
    explicit StackPanel(PanelHost& host, QWidget* parent = nullptr);

    std::uint16_t Fill(std::uint16_t first, bool markChanges) override;
    // The width a row of two-digit offset needs in the panel's font.
    int WidestRowWidth() const;
};
