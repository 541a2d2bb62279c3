/*
 * Keeps the tips' records in one process-wide JSON object and mirrors it to disk. Reads are
 * answered from memory; the file is read only in configure, and each changed record rewrites it
 * whole through setRecord. Until configure succeeds, changes stay in memory.
 */
#include "Cadrion/kit/TipsStore.h"

#include "Cadrion/model/AtomicWrite.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace brisma {
namespace {

const QString kInvalidated = QStringLiteral("invalidated");
const QString kParameters = QStringLiteral("parameters");

struct State {
    bool configured = false;
    TipsStore::Configuration configuration;
    QJsonObject records; // {"invalidated": {tip: "actionPerformed"}, "parameters": {id: value}}
};

State& state() {
    static State s;
    return s;
}

// A missing or damaged file is an empty store: the tips simply show again.
QJsonObject readRecords(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Text that doesn't parse, or whose top level isn't an object, also gives an empty object.
    return QJsonDocument::fromJson(file.readAll()).object();
}

void setRecord(const QString& section, const QString& key, const QJsonValue& value) {
    QJsonObject part = state().records.value(section).toObject();
    // An unchanged value costs no write.
    if (part.value(key) == value) return;
    part.insert(key, value);
    // The section was taken out as a copy, so it has to be put back for the change to count.
    state().records.insert(section, part);
    // A record that cannot be written is only forgotten at the next start.
    if (state().configured)
        files::writeAtomically(TipsStore::recordsPath(), QJsonDocument(state().records).toJson());
}

} // namespace

QString TipsStore::defaultLocation() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Brisma/Tips");
}

bool TipsStore::configure(const Configuration& configuration) {
    Configuration c = configuration;
    if (c.location.isEmpty())
        c.location = defaultLocation();
    // Comes before any change to the state, so a failure leaves the earlier configuration and
    // records in force.
    if (!QDir().mkpath(c.location))
        return false;
    state().configuration = c;
    state().configured = true;
    // Read after configured is set, since recordsPath is empty until then. The result replaces
    // whatever records were held in memory.
    state().records = readRecords(recordsPath());
    return true;
}

bool TipsStore::isConfigured() { return state().configured; }

TipsStore::DisplayFrequency TipsStore::displayFrequency() { return state().configuration.displayFrequency; }

QString TipsStore::location() { return state().configuration.location; }

QString TipsStore::recordsPath() {
    return state().configured ? state().configuration.location + QStringLiteral("/tips.json") : QString();
}

bool TipsStore::isInvalidated(const QString& tipId) {
    // Only the key's presence counts; the stored text is not looked at.
    return state().records.value(kInvalidated).toObject().contains(tipId);
}

void TipsStore::invalidate(const QString& tipId) {
    if (isInvalidated(tipId)) return;
    setRecord(kInvalidated, tipId, QStringLiteral("actionPerformed"));
}

QJsonValue TipsStore::parameter(const QString& id, const QJsonValue& fallback) {
    const QJsonObject parameters = state().records.value(kParameters).toObject();
    // Asking for the key first lets a stored null come back as null and not as the fallback.
    return parameters.contains(id) ? parameters.value(id) : fallback;
}

void TipsStore::setParameter(const QString& id, const QJsonValue& value) {
    // An undefined value removes the parameter, as QJsonObject::insert does.
    setRecord(kParameters, id, value);
}

} // namespace brisma
