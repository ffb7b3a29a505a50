#pragma once

#include "simulator/CSimListBox.h"

// Ports panel: port number and value, ports 00 to FF.
class CPortList : public CSimListBox {
    Q_OBJECT
public:
    explicit CPortList(ISimPanelHost& host, QWidget* parent = nullptr);

    std::uint16_t Fill(std::uint16_t first, bool markChanges) override;
};
