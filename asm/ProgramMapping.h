#pragma once

#include "core/RunHints.h"

class ListingRecorder;

// The program map of a file run, from what its listing recorded: lines with
// DB, DW or fill directives are data, the other lines that stored bytes are
// instructions.
ProgramMap MapProgram(const ListingRecorder& listing);
