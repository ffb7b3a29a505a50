/*
 * Compares a running machine against where its program put instructions and data, and reports
 * common mistakes as hints. ProgramMap holds spans of addresses tagged with source lines; Finish
 * sorts them so that lookups can binary-search. HintWatch keeps a reference to a finished map, so
 * the map must outlive it. On each Check it reads PC, SP and memory and records at most one hint
 * for each of three mistakes: running into data, leaving the program, and a stack popped past its
 * start. Each hint text and its source line are stored at the same index.
 */
#include "core/RunHints.h"

#include "core/Machine.h"

#include <algorithm>
#include <cstdio>

namespace {

// upper_bound finds the first span starting after address, so only the span before it can hold
// address. For example, with spans [100h,103h) and [103h,105h) and address 104h, it steps back to
// the second span and finds it because 104h < 105h.
const ProgramMap::Span* Find(const std::vector<ProgramMap::Span>& spans, std::uint16_t address) {
    auto it =
        std::upper_bound(spans.begin(), spans.end(), address,
                         [](std::uint16_t a, const ProgramMap::Span& s) { return a < s.first; });
    if (it == spans.begin()) return nullptr;
    --it;
    return address < it->end ? &*it : nullptr;
}

template <class... Args> std::string Format(const char* format, Args... args) {
    char text[240];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

} // namespace

void ProgramMap::Finish() {
    const auto byFirst = [](const Span& x, const Span& y) { return x.first < y.first; };
    std::sort(instructions.begin(), instructions.end(), byFirst);
    std::sort(data.begin(), data.end(), byFirst);
}

const ProgramMap::Span* ProgramMap::InstructionAt(std::uint16_t address) const {
    return Find(instructions, address);
}

const ProgramMap::Span* ProgramMap::DataAt(std::uint16_t address) const {
    return Find(data, address);
}

const ProgramMap::Span* ProgramMap::InstructionBefore(std::uint16_t address) const {
    if (instructions.empty()) return nullptr;
    auto it = std::upper_bound(instructions.begin(), instructions.end(), address,
                               [](std::uint16_t a, const Span& s) { return a < s.first; });
    // An address below every instruction wraps to the last instruction.
    return it == instructions.begin() ? &instructions.back() : &*(it - 1);
}

// An SP of 0 becomes 10000h, the top of memory.
HintWatch::HintWatch(const ProgramMap& map, std::uint16_t startSp)
    : map_(map), stackStart_(map.stackStart.value_or(startSp == 0 ? 0x10000u : startSp)) {}

void HintWatch::Check(const Machine& m) {
    if (map_.instructions.empty()) return; // nothing assembled: nothing to compare with
    const std::uint16_t pc = m.PC;
    if (!data_) {
        if (const ProgramMap::Span* d = map_.DataAt(pc)) {
            data_ = true;
            hints_.push_back(
                Format("executing data defined at line %d (PC %04Xh)", d->line, unsigned{pc}));
            lines_.push_back(d->line);
        }
    }
    if (!outside_ && !map_.InstructionAt(pc) && !map_.DataAt(pc)) {
        outside_ = true;
        const ProgramMap::Span* last = map_.InstructionBefore(pc);
        // Checked between chunks, PC may be far past where the program ran
        // off its end; through memory it never wrote (NOPs) it came from
        // the end of its last instruction, the address worth showing.
        std::uint32_t shown = pc;
        // last is never null here, because Check returned early when there are no instructions.
        if (last->end <= pc) {
            bool blank = true;
            for (std::uint32_t a = last->end; a < pc && blank; ++a)
                blank = m.memory[a] == 0;
            // Only an unbroken run of zero bytes moves the shown address back.
            if (blank) shown = last->end & 0xFFFF;
        }
        hints_.push_back(Format("PC %04Xh is outside the program (its last instruction is at line "
                                "%d). Is a HLT missing?",
                                shown, last->line));
        lines_.push_back(last->line);
    }
    // A stack above its start by a little is one that gave back more than it
    // took; far above is a stack not yet set up (SP wraps modulo 64 KiB).
    const std::uint32_t above = (m.SP - stackStart_) & 0xFFFF;
    // For example, with a start of 2000h, an SP of 2002h gives 2 and raises the hint, while an SP
    // of 1FFEh gives FFFEh and does not.
    if (!stack_ && above != 0 && above <= 0x800) {
        stack_ = true;
        if (map_.stackStart) {
            hints_.push_back(
                Format("SP %04Xh is above the stack's start %04Xh set by LXI SP at line "
                       "%d: a POP or RET took more than was pushed",
                       unsigned{m.SP}, stackStart_ & 0xFFFF, map_.stackLine));
            lines_.push_back(map_.stackLine);
        } else {
            const ProgramMap::Span* near = map_.InstructionBefore(pc);
            hints_.push_back(
                Format("SP %04Xh is above the stack's start %04Xh (the program sets no "
                       "stack with LXI SP; PC near line %d): a POP or RET took more "
                       "than was pushed",
                       unsigned{m.SP}, stackStart_ & 0xFFFF, near->line));
            lines_.push_back(near->line);
        }
    }
}
