#pragma once

#include "simulator/PanelList.h"

#include <array>

// Registers panel: A to L, the pairs, PC and SP in twelve rows.
class RegisterPanel : public PanelList {
    Q_OBJECT
public:
    static constexpr int RegisterRows = 12;
    static constexpr int SpRow = 11;
    static constexpr int PcRow = 10;

    explicit RegisterPanel(PanelHost& host, QWidget* parent = nullptr);

    std::uint16_t Fill(std::uint16_t first, bool markChanges) override;
    void PlusKey() override;
    void MinusKey() override;
    void Modify() override;

    // The value of a register row, and writing it (pairs high byte first).
    static std::uint32_t RegisterValue(const Machine& m, int row);
    static void SetRegister(Machine& m, int row, std::uint32_t value);
    static const char* RegisterName(int row);

private:
    void Add(int delta);
    std::array<std::uint32_t, RegisterRows> kept_{};
};
