#pragma once

#include <cstdint>
#include <string_view>

// The 8085's programmer-visible registers, as one value: the machine, the run
// loop's locals and the run thread's snapshot each hold one, and the CLI's
// JSON and trace list them through RegisterFields. A register added here (a
// field, a line of Assign) and to RegisterFields reaches all of them.
struct Registers {
    std::uint8_t A = 0, B = 0, C = 0, D = 0, E = 0, H = 0, L = 0;
    std::uint8_t F = 0;
    std::uint16_t SP = 0;
    std::uint16_t PC = 0;

    // Register pairs. Always inlined: the run loop is one function far too
    // large for the compiler's own inlining budget.
    [[gnu::always_inline]] std::uint16_t BC() const {
        return static_cast<std::uint16_t>(B << 8 | C);
    }
    [[gnu::always_inline]] std::uint16_t DE() const {
        return static_cast<std::uint16_t>(D << 8 | E);
    }
    [[gnu::always_inline]] std::uint16_t HL() const {
        return static_cast<std::uint16_t>(H << 8 | L);
    }
    [[gnu::always_inline]] void SetBC(std::uint16_t v) {
        B = static_cast<std::uint8_t>(v >> 8), C = static_cast<std::uint8_t>(v);
    }
    [[gnu::always_inline]] void SetDE(std::uint16_t v) {
        D = static_cast<std::uint8_t>(v >> 8), E = static_cast<std::uint8_t>(v);
    }
    [[gnu::always_inline]] void SetHL(std::uint16_t v) {
        H = static_cast<std::uint8_t>(v >> 8), L = static_cast<std::uint8_t>(v);
    }

    // Field by field: copied as one block, the run loop's locals no longer
    // stay in processor registers and the loop loses a tenth of its speed.
    [[gnu::always_inline]] void Assign(const Registers& r) {
        A = r.A, B = r.B, C = r.C, D = r.D, E = r.E, H = r.H, L = r.L, F = r.F;
        SP = r.SP, PC = r.PC;
    }

    [[gnu::always_inline]] Registers& Regs() { return *this; }
    [[gnu::always_inline]] const Registers& Regs() const { return *this; }

    bool operator==(const Registers&) const = default;
};

// One register by name: an 8-bit register (byte) or a 16-bit one (word).
struct RegisterField {
    const char* name;
    std::uint8_t Registers::*byte;
    std::uint16_t Registers::*word;

    unsigned Bits() const { return byte != nullptr ? 8 : 16; }
    unsigned Get(const Registers& r) const { return byte != nullptr ? r.*byte : r.*word; }
    void Set(Registers& r, unsigned value) const {
        if (byte != nullptr)
            r.*byte = static_cast<std::uint8_t>(value);
        else
            r.*word = static_cast<std::uint16_t>(value);
    }
};

// Every register, in the order the CLI writes them.
inline constexpr RegisterField RegisterFields[] = {
    {"A", &Registers::A, nullptr},   {"B", &Registers::B, nullptr}, {"C", &Registers::C, nullptr},
    {"D", &Registers::D, nullptr},   {"E", &Registers::E, nullptr}, {"H", &Registers::H, nullptr},
    {"L", &Registers::L, nullptr},   {"F", &Registers::F, nullptr}, {"SP", nullptr, &Registers::SP},
    {"PC", nullptr, &Registers::PC},
};

// The register of that name (upper case), or nullptr.
inline const RegisterField* FindRegister(std::string_view name) {
    for (const RegisterField& field : RegisterFields)
        if (name == field.name) return &field;
    return nullptr;
}
