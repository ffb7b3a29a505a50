#pragma once

#include <functional>

class QsciPrinter;

// The printer and page chosen with File > Print Setup, which every Print and
// Print Preview uses for the rest of the session. The application owns the
// printer and installs a provider for it; without one (a view on its own)
// each print gets a printer of its own.
namespace PrintSetup {

void SetProvider(std::function<QsciPrinter&()> provider);
// The session's printer, or nullptr without a provider.
QsciPrinter* Printer();

// What a printer made for this program starts with: high resolution and
// margins of 15 mm on every side.
void ApplyDefaults(QsciPrinter& printer);

} // namespace PrintSetup
