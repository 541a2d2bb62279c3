/*
 * Keeps one process-wide sheet factory in a function-local static, made on first use; it is empty
 * until one is set, and setting replaces it.
 */
#include "Cadrion/shell/IPhoneRecorderOpener.h"

namespace brisma {

namespace {
IPhoneRecorderOpener::SheetFactory& factorySlot() {
    static IPhoneRecorderOpener::SheetFactory factory;
    return factory;
}
} // namespace

void IPhoneRecorderOpener::setSheetFactory(SheetFactory factory) {
    factorySlot() = std::move(factory);
}

const IPhoneRecorderOpener::SheetFactory& IPhoneRecorderOpener::sheetFactory() {
    return factorySlot();
}

} // namespace brisma
