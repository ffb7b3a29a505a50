/*
 * Defines the three Diagnostic constructors; the default one holds no error, code 0 and kind 0.
 */
#include "diag/Diagnostic.h"

Diagnostic::Diagnostic() : message_("No Error") {}

// Any nonzero kind counts as an error, so KindEnd does too.
Diagnostic::Diagnostic(int kind, int code, std::string message)
    : message_(std::move(message)), code_(code), kind_(kind), error_(kind != 0) {}

Diagnostic::Diagnostic(int kind, int code, std::string message, int line, int column)
    : line_(line), column_(column), message_(std::move(message)), code_(code), kind_(kind),
      error_(kind != 0) {}
