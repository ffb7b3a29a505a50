#pragma once

#include "asm/CMyException.h"
#include "core/C8085Object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace test {

// Writes bytes into memory from address on.
inline void Load(C8085Object& m, std::uint16_t address, std::initializer_list<int> bytes) {
    for (int b : bytes) m.memory[address++] = static_cast<std::uint8_t>(b);
}

// Steps once and returns the stop it raised, if any.
inline std::optional<CMyException> StepCatching(C8085Object& m) {
    try {
        m.Step();
    } catch (const CMyException& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace test
