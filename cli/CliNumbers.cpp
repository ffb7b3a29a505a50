/*
 * Forwards to grade::ParseNumber, so the command line reads numbers as that code does.
 */
#include "cli/CliNumbers.h"

#include "grade/GradeText.h"

namespace cli {

std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max) {
    return grade::ParseNumber(text, max);
}

} // namespace cli
