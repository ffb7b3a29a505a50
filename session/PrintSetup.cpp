/*
 * Keeps a replaceable printer provider in a function-local static. Printer returns nullptr until
 * SetProvider installs one, and ApplyDefaults sets 15 mm margins on every side.
 */
#include "session/PrintSetup.h"

#include <Qsci/qsciprinter.h>

#include <QMarginsF>
#include <QPageLayout>

namespace PrintSetup {
namespace {
std::function<QsciPrinter&()>& Provider() {
    static std::function<QsciPrinter&()> provider;
    return provider;
}
} // namespace

void SetProvider(std::function<QsciPrinter&()> provider) {
    Provider() = std::move(provider);
}

QsciPrinter* Printer() {
    return Provider() ? &Provider()() : nullptr;
}

void ApplyDefaults(QsciPrinter& printer) {
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
}

} // namespace PrintSetup
