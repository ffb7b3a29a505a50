#pragma once

#include "simulator/PanelList.h"

// Stack panel: the words at SP, SP+2, ... one per row.
class StackPanel : public PanelList {
    Q_OBJECT
public:
    explicit StackPanel(PanelHost& host, QWidget* parent = nullptr);

    std::uint16_t Fill(std::uint16_t first, bool markChanges) override;
};
