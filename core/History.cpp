#include "core/History.h"

#include "core/BreakpointList.h"
#include "core/Machine.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// A first-in first-out ring of trivially copyable values, allocated at its
// first use, so that a history never used costs no memory and one used
// little touches only the pages it fills.
template <class T> class History::Ring {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit Ring(std::size_t capacity) : capacity_(capacity) {}
    ~Ring() { std::free(data_); }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    std::size_t Size() const { return size_; }
    std::size_t Free() const { return capacity_ - size_; }
    void Clear() { head_ = size_ = 0; }

    void PushBack(const T& value) {
        if (data_ == nullptr) {
            data_ = static_cast<T*>(std::malloc(capacity_ * sizeof(T)));
            if (data_ == nullptr) throw std::bad_alloc();
        }
        std::memcpy(&data_[Index(size_)], &value, sizeof(T));
        ++size_;
    }
    T& Back() { return data_[Index(size_ - 1)]; }
    T PopBack() {
        --size_;
        return data_[Index(size_)];
    }
    void PopFront(std::size_t n = 1) {
        head_ = Index(n);
        size_ -= n;
    }
    const T& Front() const { return data_[head_]; }

private:
    std::size_t Index(std::size_t i) const {
        const std::size_t at = head_ + i;
        return at >= capacity_ ? at - capacity_ : at;
    }

    T* data_ = nullptr;
    std::size_t capacity_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

struct History::Record {
    Registers regs;
    std::uint8_t opcode;
    std::uint8_t writes;
    std::uint8_t flags;
    std::uint64_t tstates;
    std::int64_t callDepth;
};

struct History::Write {
    std::uint16_t address;
    std::uint8_t old;
    std::uint8_t port;
};

namespace {

enum Flag : std::uint8_t { HasIrq = 1, HasLeds = 2, Outside = 4 };

// What an opcode can write besides the registers.
enum class Writes : std::uint8_t {
    None,
    AtHl,
    AtBc,
    AtDe,
    Direct,
    Direct2,
    Push,
    Xthl,
    Port,
    Call
};

constexpr Writes WritesOf(unsigned op) {
    if (op == 0x02) return Writes::AtBc;
    if (op == 0x12) return Writes::AtDe;
    if (op == 0x32) return Writes::Direct;
    if (op == 0x22) return Writes::Direct2;
    if (op == 0x34 || op == 0x35 || op == 0x36) return Writes::AtHl;
    if (op >= 0x70 && op <= 0x77 && op != 0x76) return Writes::AtHl;
    if (op == 0xCD) return Writes::Call;
    if ((op & 0xCF) == 0xC5 || (op & 0xC7) == 0xC4 || (op & 0xC7) == 0xC7) return Writes::Push;
    if (op == 0xE3) return Writes::Xthl;
    if (op == 0xD3) return Writes::Port;
    return Writes::None;
}

constexpr std::array<Writes, 256> MakeWritesTable() {
    std::array<Writes, 256> table{};
    for (unsigned op = 0; op < 256; ++op)
        table[op] = WritesOf(op);
    return table;
}
constexpr std::array<Writes, 256> kWrites = MakeWritesTable();

// A record holds at most: two bytes of an interrupt's push, two of the
// instruction, one port.
constexpr std::size_t MostWrites = 5;

// The kit's services whose effect leaves the machine: a tone, a serial byte
// received or sent, printing.
bool ServiceActsOutside(std::uint8_t a) {
    return a == 8 || a == 14 || a == 15 || a == 16 || a == 17;
}

std::uint16_t At(const Machine& m, int offset) {
    return static_cast<std::uint16_t>(m.PC + offset);
}
std::uint16_t Imm16(const Machine& m) {
    return static_cast<std::uint16_t>(m.memory[At(m, 1)] | m.memory[At(m, 2)] << 8);
}

} // namespace

History::History(std::size_t limit) {
    SetLimit(limit);
}

History::~History() = default;

void History::SetLimit(std::size_t limit) {
    limit_ = std::min(limit, MaxLimit);
    // One record more than the limit: the record of a step that raises
    // without completing goes again, and must not have pushed out the oldest.
    records_ = std::make_unique<Ring<Record>>(limit_ + 1);
    writes_ = std::make_unique<Ring<Write>>(limit_ * 3 + MostWrites);
    irqs_ = std::make_unique<Ring<InterruptState>>(limit_ + 1);
    leds_ = std::make_unique<Ring<std::array<std::uint32_t, 8>>>(limit_ / 4 + 1);
    depth_.store(0, std::memory_order_relaxed);
}

std::uint64_t History::MemoryBound(std::size_t limit) {
    limit = std::min(limit, MaxLimit);
    return static_cast<std::uint64_t>(limit + 1) * (sizeof(Record) + sizeof(InterruptState)) +
           (static_cast<std::uint64_t>(limit) * 3 + MostWrites) * sizeof(Write) +
           (static_cast<std::uint64_t>(limit) / 4 + 1) * sizeof(std::array<std::uint32_t, 8>);
}

void History::Clear() {
    records_->Clear();
    writes_->Clear();
    irqs_->Clear();
    leds_->Clear();
    depth_.store(0, std::memory_order_relaxed);
}

void History::ForgetOldest() {
    const Record& oldest = records_->Front();
    writes_->PopFront(oldest.writes);
    if (oldest.flags & HasIrq) irqs_->PopFront();
    if (oldest.flags & HasLeds) leds_->PopFront();
    records_->PopFront();
}

// Room for one more record of any kind.
void History::MakeRoom() {
    while (records_->Size() > 0 && (records_->Free() == 0 || writes_->Free() < MostWrites ||
                                    irqs_->Free() == 0 || leds_->Free() == 0))
        ForgetOldest();
}

void History::Save(std::uint16_t address, std::uint8_t old, bool port) {
    writes_->PushBack({address, old, static_cast<std::uint8_t>(port ? 1 : 0)});
    ++records_->Back().writes;
}

void History::SaveByte(const Machine& m, std::uint16_t address) {
    std::uint8_t old = m.memory[address];
    // A trap the run placed stands for the program's byte.
    if (old == BreakpointList::TrapOpcode && traps_ != nullptr) {
        for (const BreakpointEntry& e : traps_->Breakpoints())
            if (e.address == address) {
                old = e.savedByte;
                break;
            }
    }
    Save(address, old, false);
}

void History::Begin(Machine& m) {
    MakeRoom();
    records_->PushBack({m.Regs(), m.currentOpcode, 0, 0, m.tstates, m.callDepth});
    Record& r = records_->Back();
    const std::uint8_t op = m.memory[m.PC];
    const std::uint16_t sp = m.SP;
    if (m.irq.on) {
        // The boundary may accept an interrupt, which pushes PC.
        irqs_->PushBack(m.irq);
        r.flags |= HasIrq;
        SaveByte(m, static_cast<std::uint16_t>(sp - 1));
        SaveByte(m, static_cast<std::uint16_t>(sp - 2));
    }
    switch (kWrites[op]) {
    case Writes::None:
        break;
    case Writes::AtHl:
        SaveByte(m, m.HL());
        break;
    case Writes::AtBc:
        SaveByte(m, m.BC());
        break;
    case Writes::AtDe:
        SaveByte(m, m.DE());
        break;
    case Writes::Direct:
        SaveByte(m, Imm16(m));
        break;
    case Writes::Direct2:
        SaveByte(m, Imm16(m));
        SaveByte(m, static_cast<std::uint16_t>(Imm16(m) + 1));
        break;
    case Writes::Call:
        if (Imm16(m) == 0x0005) {
            // The kit's system call: registers and the LED digits.
            std::array<std::uint32_t, 8> digits;
            std::copy(std::begin(m.ledDigits), std::end(m.ledDigits), digits.begin());
            leds_->PushBack(digits);
            r.flags |= HasLeds;
            if (ServiceActsOutside(m.A)) r.flags |= Outside;
            break;
        }
        [[fallthrough]];
    case Writes::Push:
        if (m.irq.on) break; // saved above
        SaveByte(m, static_cast<std::uint16_t>(sp - 1));
        SaveByte(m, static_cast<std::uint16_t>(sp - 2));
        break;
    case Writes::Xthl:
        SaveByte(m, sp);
        SaveByte(m, static_cast<std::uint16_t>(sp + 1));
        break;
    case Writes::Port: {
        const std::uint8_t port = m.memory[At(m, 1)];
        Save(port, m.ports[port], true);
        break;
    }
    }
}

// The last record, made for a step that raised: kept when the step changed
// the machine (the return that ends a Step Out has completed).
void History::Drop() {
    const Record r = records_->PopBack();
    for (int i = 0; i < r.writes; ++i)
        writes_->PopBack();
    if (r.flags & HasIrq) irqs_->PopBack();
    if (r.flags & HasLeds) leds_->PopBack();
    depth_.store(records_->Size(), std::memory_order_relaxed);
}

// The last record stays: the oldest goes when the history is over its limit.
void History::Kept() {
    if (records_->Size() > limit_) ForgetOldest();
    depth_.store(records_->Size(), std::memory_order_relaxed);
}

bool History::Step(Machine& m) {
    if (limit_ == 0) return m.Step();
    Begin(m);
    try {
        const bool advanced = m.Step();
        Kept();
        return advanced;
    } catch (...) {
        const Record& r = records_->Back();
        if (m.Regs() == r.regs && m.tstates == r.tstates && m.callDepth == r.callDepth)
            Drop();
        else
            Kept();
        throw;
    }
}

void History::Run(Machine& m, const std::atomic<bool>& go, std::uint64_t limit,
                  std::uint64_t& steps) {
    steps = 0;
    while (steps < limit && go.load(std::memory_order_relaxed)) {
        Step(m);
        ++steps;
        if (m.irq.halted) return;
    }
}

bool History::StepBack(Machine& m, bool* outside) {
    if (records_->Size() == 0) return false;
    const Record r = records_->PopBack();
    for (int i = 0; i < r.writes; ++i) {
        const Write w = writes_->PopBack();
        if (w.port)
            m.ports[w.address & 0xFF] = w.old;
        else
            m.memory[w.address] = w.old;
    }
    if (r.flags & HasLeds) {
        const std::array<std::uint32_t, 8> digits = leds_->PopBack();
        std::copy(digits.begin(), digits.end(), std::begin(m.ledDigits));
    }
    if (r.flags & HasIrq) {
        // The setting and what the command noticed are the command's own.
        const InterruptState now = m.irq;
        m.irq = irqs_->PopBack();
        m.irq.on = now.on;
        m.irq.usedWhileOff = now.usedWhileOff;
        m.irq.trapExpected = now.trapExpected;
    }
    m.Regs() = r.regs;
    m.currentOpcode = r.opcode;
    m.tstates = r.tstates;
    m.callDepth = r.callDepth;
    if (outside) *outside = (r.flags & Outside) != 0;
    depth_.store(records_->Size(), std::memory_order_relaxed);
    return true;
}
