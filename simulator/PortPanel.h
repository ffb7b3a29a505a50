#pragma once

#include "simulator/PanelList.h"

// Ports panel: port number and value, ports 00 to FF.
class PortPanel : public PanelList {
    Q_OBJECT
public:
    explicit PortPanel(PanelHost& host, QWidget* parent = nullptr);

    std::uint16_t Fill(std::uint16_t first, bool markChanges) override;
};
