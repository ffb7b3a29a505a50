#pragma once

#include "core/Machine.h"
#include "diag/Diagnostic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace test {

// Writes bytes into memory from address on.
inline void Load(Machine& m, std::uint16_t address, std::initializer_list<int> bytes) {
    for (int b : bytes)
        m.memory[address++] = static_cast<std::uint8_t>(b);
}

// Steps once and returns the stop it raised, if any.
inline std::optional<Diagnostic> StepCatching(Machine& m) {
    try {
        m.Step();
    } catch (const Diagnostic& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace test
