#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Machine;

// Where a built program put its instructions and its data, by source line:
// what the hints for common mistakes compare a stopped run against.
struct ProgramMap {
    struct Span {
        std::uint16_t first = 0;
        std::uint32_t end = 0; // one past the last byte; up to 0x10000
        int line = 0;
    };
    std::vector<Span> instructions; // sorted by first address
    std::vector<Span> data;         // DB, DW and fill lines, sorted
    // The highest LXI SP operand of the program (0 taken as 10000h: the
    // stack then grows down from the top of memory) and its line.
    std::optional<std::uint32_t> stackStart;
    int stackLine = 0;

    // Sorts the spans; call after filling them.
    void Finish();
    const Span* InstructionAt(std::uint16_t address) const;
    const Span* DataAt(std::uint16_t address) const;
    // The instruction with the highest address below address, else the
    // last one; nullptr when the program has none.
    const Span* InstructionBefore(std::uint16_t address) const;
};

// Looks at a run between chunks of instructions and once after it stopped,
// never at every instruction, and never changes the machine. Each kind of
// hint is given once, for the first time it was seen.
class HintWatch {
public:
    // startSp: SP when the run started (the stack's start when the program
    // sets none with LXI SP).
    HintWatch(const ProgramMap& map, std::uint16_t startSp);

    void Check(const Machine& machine);
    const std::vector<std::string>& Hints() const { return hints_; }
    // The source line each hint names, in the same order.
    const std::vector<int>& Lines() const { return lines_; }

private:
    const ProgramMap& map_;
    std::uint32_t stackStart_;
    bool outside_ = false, data_ = false, stack_ = false;
    std::vector<std::string> hints_;
    std::vector<int> lines_;
};
