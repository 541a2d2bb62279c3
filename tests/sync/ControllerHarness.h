#pragma once

// A controller over a store in a temporary folder, with a recording fake engine (or the real server).

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Identifiers.h"
#include "Cadrion/sync/CloudSync.h"
#include "store/StoreTestSupport.h"
#include "sync/PouchServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace brisma::sync::testing {

using test::projectNamed;

class FakeEngine : public SyncEngineApi {
public:
    SyncEngineState engineState;
    int starts = 0, stops = 0, fetches = 0, sends = 0;
    QList<Done> fetchDone, sendDone;

    void start() override { ++starts; }
    void stop() override { ++stops; }
    const SyncEngineState& state() const override { return engineState; }
    void addPendingDatabaseChanges(const QList<PendingDatabaseChange>& c) override { engineState.add(c); }
    void addPendingRecordZoneChanges(const QList<PendingRecordZoneChange>& c) override { engineState.add(c); }
    void removePendingRecordZoneChanges(const QList<PendingRecordZoneChange>& c) override { engineState.remove(c); }
    void fetchChanges(Done done) override { ++fetches; fetchDone.append(done); }
    void sendChanges(Done done) override { ++sends; sendDone.append(done); }

    QStringList pendingNames(PendingRecordZoneChange::Kind kind) const {
        QStringList out;
        for (const auto& c : engineState.pendingRecordZoneChanges())
            if (c.kind == kind) out << c.recordID.recordName;
        return out;
    }
};

class FakeBackend : public SyncBackend {
public:
    QList<FakeEngine*> engines; // owned by the controller
    QList<std::optional<StateSerialization>> states;
    AccountStatus account{AccountStatus::Kind::available, {}};

    std::unique_ptr<SyncEngineApi> makeEngine(std::optional<StateSerialization> state, SyncEngineDelegate&) override {
        states.append(state);
        auto engine = std::make_unique<FakeEngine>();
        if (state)
            if (auto s = SyncEngineState::fromSerialization(*state)) engine->engineState = *s;
        engines.append(engine.get());
        return engine;
    }
    void accountStatus(std::function<void(AccountStatus)> done) override {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done, a = account] { done(a); }, Qt::QueuedConnection);
    }
};

inline void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

// A root folder "…/Brisma" with projects written before the store loads them.
struct Device {
    QTemporaryDir top;
    QString root = top.filePath("Brisma");
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<CloudSync> sync;

    QString folder(const CadrionProject& p) const { return root + "/Projects/" + uuidString(p.id); }
    // Writes the project's document and the named files (each a few bytes of its own name).
    void put(const CadrionProject& p, const QStringList& files = {"recording.mp4", "thumb.jpg"}) {
        writeFile(folder(p) + "/project.json", *p.toJson());
        for (const QString& f : files) writeFile(folder(p) + "/" + f, f.toUtf8() + " of " + p.name.toUtf8());
    }
    void open(std::shared_ptr<SyncBackend> backend) {
        store = std::make_unique<ProjectStore>(ProjectStore::Locations{root, top.filePath("Documents/Projects")});
        sync = std::make_unique<CloudSync>(root, std::move(backend));
        sync->attach(store.get());
    }
    QByteArray sidecarBytes(const CadrionProject& p) const {
        QFile f(folder(p) + "/cloud.json");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace brisma::sync::testing
