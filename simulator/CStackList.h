#pragma once

#include "simulator/CSimListBox.h"

// Stack panel: the words at SP, SP+2, ... one per row.
class CStackList : public CSimListBox {
    Q_OBJECT
public:
    explicit CStackList(ISimPanelHost& host, QWidget* parent = nullptr);

    std::uint16_t Fill(std::uint16_t first, bool markChanges) override;
};
