#pragma once

#include <array>
#include <cstdint>
#include <deque>

// The 8279 keyboard/display interface in scanned keyboard mode: an eight-key
// FIFO with its status word, overrun and underrun errors, and sixteen bytes
// of display RAM written and read with or without auto-increment. IRQ is
// high while the FIFO holds a key.
class Chip8279 {
public:
    enum Reg : std::uint8_t { Data, Command };
    static constexpr std::size_t FifoSize = 8;

    void Reset();
    void Write(int reg, std::uint8_t value);
    std::uint8_t Read(int reg);
    // A key closure: the code enters the FIFO, or sets the overrun error
    // when it is full.
    void KeyPressed(std::uint8_t code);

    bool Irq() const { return !fifo_.empty(); }
    // FIFO status: DU, S/E, O, U, F, then the number of keys in bits 2-0.
    std::uint8_t Status() const;
    const std::array<std::uint8_t, 16>& DisplayRam() const { return display_; }
    const std::deque<std::uint8_t>& Fifo() const { return fifo_; }
    // Counts display RAM writes, so that a view redraws only when needed.
    std::uint64_t DisplayRevision() const { return displayRevision_; }

private:
    std::deque<std::uint8_t> fifo_;
    std::array<std::uint8_t, 16> display_{};
    std::uint64_t displayRevision_ = 0;
    std::uint8_t modeWord_ = 0x08; // 8 digits, left entry, encoded scan, 2-key lockout
    bool readDisplay_ = false;     // data reads come from the display RAM
    std::uint8_t readAddress_ = 0;
    std::uint8_t writeAddress_ = 0;
    bool readIncrement_ = false, writeIncrement_ = false;
    bool overrun_ = false, underrun_ = false;
};
