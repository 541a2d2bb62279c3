/*
 * Holds the recorder state that the window listens to, signalling changes of value, and keeps the
 * sheet factory in one shared slot.
 */
#include "Cadrion/shell/RecorderLink.h"

#include "Cadrion/kit/Observable.h"

namespace brisma {

namespace {
RecorderLink::SheetFactory& factorySlot() {
    // Made on first use, so registering a factory works whatever order static objects are set up
    // in. It stays empty until then.
    static RecorderLink::SheetFactory factory;
    return factory;
}
} // namespace

RecorderLink& RecorderLink::shared() {
    static RecorderLink* instance = new RecorderLink;
    return *instance;
}

void RecorderLink::setPresented(bool presented) {
    if (setIfChanged(m_presented, presented)) emit isPresentedChanged(presented);
}

void RecorderLink::setFinished(const std::optional<QUuid>& id) {
    if (setIfChanged(m_finished, id)) emit finishedChanged();
}

void RecorderLink::setSheetFactory(SheetFactory factory) {
    factorySlot() = std::move(factory);
}

const RecorderLink::SheetFactory& RecorderLink::sheetFactory() {
    return factorySlot();
}

} // namespace brisma
