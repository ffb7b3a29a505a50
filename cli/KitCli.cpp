/*
 * Supplies keypad answers from a comma list and draws the eight LED digits as text. The
 * constructor splits the list once; each Ask then pops answers until one passes CheckNumber,
 * reporting every rejected one as the keypad prompt would. LedArt draws each digit's segment bits
 * as three rows of characters.
 */
#include "cli/KitCli.h"

#include "core/LedSegments.h"
#include "core/ParseNumber.h"

ScriptedKeys::ScriptedKeys(std::string_view list, std::FILE* errors) : errors_(errors) {
    // An empty list gives no answers at all, not one empty answer, so the first Ask cancels.
    if (list.empty()) return;
    std::size_t start = 0;
    for (;;) {
        const auto comma = list.find(',', start);
        // The text between two commas is kept even when empty: "5,,7" gives "5", "" and "7".
        answers_.emplace_back(list.substr(start, comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
}

bool ScriptedKeys::Ask(int minimum, int maximum, int& value) {
    while (!answers_.empty()) {
        // Taken off the queue before it is checked, so a rejected answer is used up.
        const std::string answer = std::move(answers_.front());
        answers_.pop_front();
        std::int32_t number = 0;
        switch (CheckNumber(answer, minimum, maximum, number)) {
        case NumberCheck::Ok:
            value = number;
            return true;
        case NumberCheck::NotANumber:
            std::fprintf(errors_, "Invalid Number\n");
            break;
        case NumberCheck::OutOfRange:
            std::fprintf(errors_, "%s\n", RangeMessage(minimum, maximum).c_str());
            break;
        }
    }
    // False once the list is used up, which cancels the prompt.
    return false;
}

std::string LedArt(const std::uint32_t (&digits)[8]) {
    using namespace Segment;
    std::string lines[3];
    for (int i = 0; i < 8; ++i) {
        // The two extra spaces before digits 2 and 6 split the display into the groups 0-1, 2-5
        // and 6-7.
        if (i == 2 || i == 6) // gaps between the kit's three groups
            for (auto& line : lines)
                line += "  ";
        const std::uint32_t d = digits[i];
        auto on = [d](std::uint8_t segment, char ch) { return (d & segment) ? ch : ' '; };
        // Each digit fills four columns on every row: A on the top row; F, G and B in the middle;
        // E, D, C and the point at the bottom.
        lines[0] += {' ', on(A, '_'), ' ', ' '};
        lines[1] += {on(F, '|'), on(G, '_'), on(B, '|'), ' '};
        lines[2] += {on(E, '|'), on(D, '_'), on(C, '|'), on(Dp, '.')};
    }
    // Blank segments leave trailing spaces, which are cut off each row.
    for (auto& line : lines)
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
    return lines[0] + "\n" + lines[1] + "\n" + lines[2];
}
