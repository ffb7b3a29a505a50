#pragma once

#include "simulator/PanelList.h"

#include <array>

// Flags panel: S, Z, AC, P and CY as 0 or 1; every edit inverts the flag.
class FlagPanel : public PanelList {
    Q_OBJECT
public:
    static constexpr int FlagRows = 5;

    explicit FlagPanel(PanelHost& host, QWidget* parent = nullptr);

    std::uint16_t Fill(std::uint16_t first, bool markChanges) override;
    void PlusKey() override { Invert(); }
    void MinusKey() override { Invert(); }
    void Modify() override;

private:
    void Invert();
    std::array<std::uint32_t, FlagRows> kept_{};
};
