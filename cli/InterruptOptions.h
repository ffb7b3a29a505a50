#pragma once

#include "core/Interrupts.h"

#include <string>

namespace cli {

// --interrupt LINE@WHEN: LINE trap, 7.5, 6.5, 5.5 or intr[:OPCODE[:ADDR]]
// (OPCODE an RST n, or CDh with the CALL's address); WHEN N steps or Nt
// T-states. Throws UsageError.
ScheduledInterrupt ParseInterruptRequest(const std::string& value);

// --sid 0|1. Throws UsageError.
bool ParseSid(const std::string& value);

} // namespace cli
