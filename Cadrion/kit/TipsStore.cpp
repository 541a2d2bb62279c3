#include "Cadrion/kit/TipsStore.h"

#include <QDir>
#include <QStandardPaths>

namespace brisma {
namespace {

struct State {
    bool configured = false;
    TipsStore::Configuration configuration;
};

State& state() {
    static State s;
    return s;
}

} // namespace

QString TipsStore::defaultLocation() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Brisma/Tips");
}

bool TipsStore::configure(const Configuration& configuration) {
    Configuration c = configuration;
    if (c.location.isEmpty())
        c.location = defaultLocation();
    if (!QDir().mkpath(c.location))
        return false;
    state().configuration = c;
    state().configured = true;
    return true;
}

bool TipsStore::isConfigured() { return state().configured; }

TipsStore::DisplayFrequency TipsStore::displayFrequency() { return state().configuration.displayFrequency; }

QString TipsStore::location() { return state().configuration.location; }

} // namespace brisma
