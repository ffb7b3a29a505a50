/*
 * Turns the address bit set into ranges in one pass over its 1024 words, opening a range at a set
 * bit and closing it at the next clear bit.
 */
#include "isa/ProgramImage.h"

std::vector<AddressRange> WrittenAddresses::Ranges() const {
    std::vector<AddressRange> ranges;
    bool open = false;
    std::uint16_t first = 0;
    for (std::size_t word = 0; word < bits_.size(); ++word) {
        const std::uint64_t bits = bits_[word];
        // Whole words of one kind change nothing.
        if ((bits == 0 && !open) || (bits == ~std::uint64_t{0} && open)) continue;
        for (unsigned bit = 0; bit < 64; ++bit) {
            const bool set = (bits >> bit & 1) != 0;
            const auto address = static_cast<std::uint16_t>(word * 64 + bit);
            if (set && !open) {
                first = address;
                open = true;
            } else if (!set && open) {
                ranges.push_back({first, static_cast<std::uint16_t>(address - 1)});
                open = false;
            }
        }
    }
    // A range still open after the last bit ends at FFFFh, since no clear bit follows to close it.
    if (open) ranges.push_back({first, 0xFFFF});
    return ranges;
}
