#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

// Keypad answers given on the command line (--keys 5,0x1234,...), used in
// order. Each answer is read as the keypad prompt reads typed text; an answer
// that is no number or out of range is reported on the error stream and the
// next one is taken, as the prompt would ask again. When the list runs out the
// prompt is cancelled.
class ScriptedKeys {
public:
    explicit ScriptedKeys(std::string_view list = {}, std::FILE* errors = stderr);

    bool Ask(int minimum, int maximum, int& value);

private:
    std::deque<std::string> answers_;
    std::FILE* errors_;
};

// The eight LED digits as seven-segment art on three text lines (no trailing
// line break after the last), grouped as on the kit: 0-1, 2-5, 6-7.
std::string LedArt(const std::uint32_t (&digits)[8]);
