#include "core/Chip8279.h"

void Chip8279::Reset() {
    *this = Chip8279{};
}

std::uint8_t Chip8279::Status() const {
    return static_cast<std::uint8_t>((overrun_ ? 0x20 : 0) | (underrun_ ? 0x10 : 0) |
                                     (fifo_.size() >= FifoSize ? 0x08 : 0) | (fifo_.size() & 7));
}

void Chip8279::KeyPressed(std::uint8_t code) {
    if (fifo_.size() >= FifoSize) {
        overrun_ = true;
        return;
    }
    fifo_.push_back(code);
}

void Chip8279::Write(int reg, std::uint8_t value) {
    if ((reg & 1) == Data) {
        // Data goes to the display RAM at the write address.
        display_[writeAddress_] = value;
        ++displayRevision_;
        if (writeIncrement_) writeAddress_ = (writeAddress_ + 1) & 0x0F;
        return;
    }
    switch (value >> 5) {
    case 0: // keyboard/display mode set
        modeWord_ = value & 0x1F;
        break;
    case 1: // program clock: the prescaler does not change what a program sees
        break;
    case 2: // read FIFO/sensor RAM
        readDisplay_ = false;
        break;
    case 3: // read display RAM
        readDisplay_ = true;
        readIncrement_ = value & 0x10;
        readAddress_ = value & 0x0F;
        break;
    case 4: // write display RAM
        writeIncrement_ = value & 0x10;
        writeAddress_ = value & 0x0F;
        break;
    case 5: // display write inhibit/blanking: nothing to inhibit on the board
        break;
    case 6: { // clear
        const bool all = value & 0x01;
        if ((value & 0x10) || all) {
            // CD: 0x all zeros, 10 20h, 11 all ones (CA clears as CD says).
            const std::uint8_t fill = (value & 0x0C) == 0x08   ? 0x20
                                      : (value & 0x0C) == 0x0C ? 0xFF
                                                               : 0x00;
            display_.fill(fill);
            ++displayRevision_;
            writeAddress_ = readAddress_ = 0;
        }
        if ((value & 0x02) || all) {
            fifo_.clear();
            overrun_ = underrun_ = false;
        }
        break;
    }
    default: // end interrupt/error mode set: IRQ follows the FIFO here
        break;
    }
}

std::uint8_t Chip8279::Read(int reg) {
    if ((reg & 1) == Command) return Status();
    if (readDisplay_) {
        const std::uint8_t v = display_[readAddress_];
        if (readIncrement_) readAddress_ = (readAddress_ + 1) & 0x0F;
        return v;
    }
    if (fifo_.empty()) {
        underrun_ = true;
        return 0;
    }
    const std::uint8_t v = fifo_.front();
    fifo_.pop_front();
    return v;
}
