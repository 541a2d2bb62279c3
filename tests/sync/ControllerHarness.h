/*
 * Runs a CloudSync controller over a real ProjectStore in a temporary folder, against either a
 * backend of fakes or a CouchDB-style server at a given address. Device writes projects to disk,
 * then builds the store, then the controller, and attaches one to the other; starting the
 * controller is left to the test. The fake engine sends nothing: it counts calls and keeps queued
 * changes in a real SyncEngineState that the test can read. Replies of the fake backend arrive
 * through the Qt event loop, so a test has to let it run, while waits given to FakeClock run only
 * when the test advances it.
 */
#pragma once

// A controller over a store in a temporary folder, with a recording fake engine (or the real server).

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Identifiers.h"
#include "Cadrion/sync/CloudSync.h"
#include "Cadrion/sync/CouchSyncBackend.h"
#include "store/StoreTestSupport.h"
#include "sync/EngineHarness.h"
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
    // Completions in the order of the calls. Nothing here runs them, so a fetch or send stays open
    // until the test calls its entry.
    QList<Done> fetchDone, sendDone;

    void start() override { ++starts; }
    void stop() override { ++stops; }
    const SyncEngineState& state() const override { return engineState; }
    // Changes go through the real state's add and remove, so the queue a test sees follows the
    // same rules as the real one.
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
    // Plain pointers, added at each makeEngine and not taken out again, so an entry is valid only
    // while the controller keeps that engine.
    QList<FakeEngine*> engines; // owned by the controller
    // One entry for each engine made, empty when the controller passed no saved state.
    QList<std::optional<StateSerialization>> states;
    AccountStatus account{AccountStatus::Kind::available, {}};

    std::unique_ptr<SyncEngineApi> makeEngine(std::optional<StateSerialization> state, SyncEngineDelegate&) override {
        states.append(state);
        auto engine = std::make_unique<FakeEngine>();
        // A state that can't be read back leaves the engine with a default one.
        if (state)
            if (auto s = SyncEngineState::fromSerialization(*state)) engine->engineState = *s;
        engines.append(engine.get());
        return engine;
    }
    void accountStatus(std::function<void(AccountStatus)> done) override {
        // The account is copied at the time of the call, so changing it later doesn't alter a
        // reply already queued. Queuing also means done runs after this method has returned, not
        // inside it.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done, a = account] { done(a); }, Qt::QueuedConnection);
    }
    // The query's pages in order; a page of none fails its request.
    QList<std::optional<QList<Record>>> pages;
    QList<std::optional<QString>> cursorsAsked;
    void queryRecords(const QString&, const QString&, const QStringList&, int, const std::optional<QString>& cursor,
                      std::function<void(std::optional<QueryPage>, SyncError)> done) override {
        cursorsAsked.append(cursor);
        // The cursor is the page's index as text. With three pages, no cursor gives page 0 and
        // cursor "1", "1" gives page 1 and "2", and "2" gives the last page with no cursor, which
        // ends the query.
        const int index = cursor ? cursor->toInt() : 0;
        std::optional<QueryPage> page;
        // An index past the end fails like a page of none, so with no pages set the first query
        // fails. A page holding an empty list succeeds.
        if (index < pages.size() && pages[index]) {
            page = QueryPage{*pages[index], {}};
            if (index + 1 < pages.size()) page->cursor = QString::number(index + 1);
        }
        const SyncError error = page ? SyncError() : SyncError::of(SyncError::networkFailure);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [done, page, error] { done(page, error); },
                                  Qt::QueuedConnection);
    }
};

// The controller's waits, run when the test moves the clock on.
struct FakeClock {
    struct Wait {
        qint64 at;
        std::function<void()> work;
    };
    qint64 now = 0;
    QList<Wait> waits;
    CloudSync::Timer timer() {
        // Stores the absolute due time. The returned function points at this clock, which must
        // therefore be alive whenever a wait is set.
        return [this](int ms, std::function<void()> work) { waits.append({now + ms, std::move(work)}); };
    }
    void advance(qint64 ms) {
        // The time moves before any work runs, so a wait set by that work counts from the new
        // time. After advance(100) from 0, work due at 40 that asks for 50 more is due at 150 and
        // stays for a later call.
        now += ms;
        for (int i = 0; i < waits.size();) {
            if (waits[i].at > now) { ++i; continue; }
            // Taken out before it runs, because the work may append to the list. The index stays
            // put since the next wait has moved into its place; due waits run in list order, not
            // by due time.
            auto work = waits.takeAt(i).work;
            work();
        }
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
    // Member order matters: root is built from top, and destruction runs backwards, so the
    // controller goes before the store it is attached to, and the folder last.
    QTemporaryDir top;
    QString root = top.filePath("Brisma");
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<CloudSync> sync;

    QString folder(const CadrionProject& p) const { return root + "/Projects/" + uuidString(p.id); }
    // Writes the project's document and the named files (each a few bytes of its own name).
    void put(const CadrionProject& p, const QStringList& files = {"recording.mp4", "thumb.jpg"}) {
        // Goes straight to disk, past the store, so call it before open() for the project to be
        // loaded.
        writeFile(folder(p) + "/project.json", *p.toJson());
        for (const QString& f : files) writeFile(folder(p) + "/" + f, f.toUtf8() + " of " + p.name.toUtf8());
    }
    void open(std::shared_ptr<SyncBackend> backend) {
        store = std::make_unique<ProjectStore>(ProjectStore::Locations{root, top.filePath("Documents/Projects")});
        sync = std::make_unique<CloudSync>(root, std::move(backend));
        sync->attach(store.get());
    }
    // The store and a controller over the server at `address` (this device's own way to it).
    void openOnServer(const QString& address) {
        // The address is captured for this device alone, so several devices in one test can reach
        // the server by different ways.
        open(std::make_shared<CouchSyncBackend>(top.filePath("cache"), fastTiming(), nullptr,
                                                [address] { return SyncAccount::make(address, {}); }));
    }
    // Neither a change waiting to be sent nor a pass under way.
    bool settled() const {
        return sync && sync->engine() && !sync->engine()->state().hasPendingChanges() &&
               sync->status() == CloudSyncStatus::upToDate();
    }
    QByteArray sidecarBytes(const CadrionProject& p) const {
        QFile f(folder(p) + "/cloud.json");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace brisma::sync::testing
