/*
 * Holds no state in the tip: retirement is looked up in TipsStore by id(), so tips with equal ids
 * share it.
 */
#include "Cadrion/timeline/Tip.h"

#include "Cadrion/kit/TipsStore.h"

namespace brisma {

bool Tip::isEligible() const {
    return !isInvalidated() && rulesMet();
}

bool Tip::isInvalidated() const {
    return TipsStore::isInvalidated(id());
}

void Tip::invalidate() const {
    TipsStore::invalidate(id());
}

} // namespace brisma
