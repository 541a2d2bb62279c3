/*
 * Keeps the flag in TipsStore rather than in a tip, so separately created tips read the same
 * answer.
 */
#include "Cadrion/timeline/ExportTip.h"

#include "Cadrion/kit/TipsStore.h"

namespace brisma {

bool ExportTip::hasEdited() {
    return TipsStore::parameter(kHasEdited, false).toBool();
}

void ExportTip::setHasEdited(bool edited) {
    TipsStore::setParameter(kHasEdited, edited);
}

} // namespace brisma
