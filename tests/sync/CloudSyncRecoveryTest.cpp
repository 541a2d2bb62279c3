// The controller over a real server when things go wrong or start over: a fresh device restoring
// everything, a zone deleted on the server, faults at the server or on the way, and a save that
// survives a restart in the state file.
#include "Cadrion/sync/CouchDocuments.h"
#include "sync/ControllerHarness.h"
#include "sync/FaultProxy.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::sync;
using namespace brisma::sync::testing;

namespace {

class Recovery : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ready());
        proxy = std::make_unique<FaultProxy>(server.port());
        p = projectNamed("Kept", 100);
        p.clipList = QList<Clip>{p.defaultClip()};
        a.put(p);
        a.openOnServer(proxy->address());
        a.sync->start();
        ASSERT_TRUE(waitUntil([&] { return a.settled() && !serverDocument().isEmpty(); }, 30000));
    }
    QString database() const {
        return server.address() + "/" + couch::databaseName(SyncAccount::kDefaultContainer, "Projects");
    }
    QJsonObject serverDocument() const {
        int status = 0;
        const QByteArray body = httpGet(database() + "/" + uuidString(p.id), &status);
        return status == 200 ? QJsonDocument::fromJson(body).object() : QJsonObject();
    }
    QString serverName() const {
        const QByteArray json = QByteArray::fromBase64(serverDocument().value("fields").toObject().value("json").toObject().value("bytes").toString().toLatin1());
        const auto project = CadrionProject::fromJson(json);
        return project ? project->name : QString();
    }
    // A project with its recording and thumbnail, saved on device `d`.
    static CadrionProject addProject(Device& d, const QString& name, double created) {
        CadrionProject x = projectNamed(name, created);
        x.clipList = QList<Clip>{x.defaultClip()};
        writeFile(d.folder(x) + "/recording.mp4", name.toUtf8() + " recording");
        writeFile(d.folder(x) + "/thumb.jpg", name.toUtf8() + " thumb");
        d.store->save(x);
        return x;
    }
    // The server holds the project's record with its recording, and the recording's Media record, as
    // device `d` has them.
    bool onServer(const CadrionProject& x, const Device* d = nullptr) const {
        const QByteArray recording = fileBytes((d ? d : &a)->folder(x) + "/recording.mp4");
        const QString media = database() + "/" + QUrl::toPercentEncoding(RecordNames::media(x.id, "recording.mp4"));
        return httpGet(database() + "/" + uuidString(x.id) + "/video") == recording &&
               httpGet(media + "/file") == recording;
    }
    // Device a has read every change and only waits for the change feed, asked from its last change: it
    // finds out what the test does next only by its own next save. (A feed asked before a change answers
    // late, so the engine is started again once all is read.)
    void waitUntilOnlyTheFeedWaits() {
        const auto caughtUp = [&] {
            const QJsonValue sequence = QJsonDocument::fromJson(httpGet(database())).object().value("update_seq");
            return a.settled() && a.sync->engine()->state().changeToken(CloudSync::zoneName()) == sequence;
        };
        ASSERT_TRUE(waitUntil(caughtUp, 30000));
        const auto* engine = dynamic_cast<const SyncEngine*>(a.sync->engine());
        ASSERT_TRUE(engine);
        bool fetching = false;
        const auto seen = QObject::connect(a.sync.get(), &CloudSync::statusChanged, a.sync.get(), [&] {
            fetching = fetching || a.sync->status() == CloudSyncStatus::syncing();
        });
        a.sync->engine()->stop();
        a.sync->engine()->start();
        // The feed is asked as the fetch ends.
        ASSERT_TRUE(waitUntil([&] { return fetching && a.settled() && engine->pendingRequests() == 1; }, 30000));
        QObject::disconnect(seen);
    }
    void rename(const QString& name) {
        CadrionProject renamed = *a.store->project(p.id);
        renamed.name = name;
        a.store->save(renamed);
    }

    PouchServer server;
    std::unique_ptr<FaultProxy> proxy;
    Device a;
    CadrionProject p;
};

TEST_F(Recovery, AFreshDeviceRestoresEveryProjectBeforeItsRecordingsArrive) {
    const CadrionProject second = addProject(a, "Second", 200);
    ASSERT_TRUE(waitUntil([&] { return a.settled(); }, 30000));

    Device c;
    c.openOnServer(server.address());
    FakeClock clock;
    c.sync->setTimer(clock.timer());
    QList<CloudSyncRestore> seen;
    int listedWhenRestoring = -1, recordingsWhenRestoring = -1;
    QObject::connect(c.sync.get(), &CloudSync::restoreChanged, c.sync.get(), [&] {
        seen.append(c.sync->restore());
        if (c.sync->restore() != CloudSyncRestore::restoring(0, 2)) return;
        listedWhenRestoring = int(c.store->projects().size());
        recordingsWhenRestoring = int(QFileInfo::exists(c.folder(p) + "/recording.mp4")) +
                                  int(QFileInfo::exists(c.folder(second) + "/recording.mp4"));
    });
    c.sync->start();
    ASSERT_TRUE(waitUntil([&] { return c.sync->restore() == CloudSyncRestore::finished(2); }, 30000))
        << int(c.sync->restore().kind);
    EXPECT_EQ(listedWhenRestoring, 2) << "listed at once";
    EXPECT_EQ(recordingsWhenRestoring, 0);
    EXPECT_TRUE(c.store->downloading().isEmpty());
    for (const CadrionProject& x : {p, second}) {
        EXPECT_EQ(fileBytes(c.folder(x) + "/recording.mp4"), fileBytes(a.folder(x) + "/recording.mp4"));
        EXPECT_EQ(fileBytes(c.folder(x) + "/thumb.jpg"), fileBytes(a.folder(x) + "/thumb.jpg"));
        EXPECT_EQ(c.store->project(x.id), a.store->project(x.id));
    }
    clock.advance(CloudSync::kFinishedMs);
    EXPECT_EQ(seen, (QList<CloudSyncRestore>{CloudSyncRestore::checking(), CloudSyncRestore::restoring(0, 2),
                                             CloudSyncRestore::restoring(1, 2), CloudSyncRestore::finished(2),
                                             CloudSyncRestore::idle()}));
    EXPECT_TRUE(waitUntil([&] { return c.settled(); }, 30000));
}

// Every project comes back whole, the one not being saved too, with its Media records, so that another
// device gets every file.
TEST_F(Recovery, AZoneDeletedOnTheServerIsRecreatedAndRefilled) {
    const CadrionProject second = addProject(a, "Second", 200);
    waitUntilOnlyTheFeedWaits(); // the rename's save is the first to find the zone gone
    int status = 0;
    httpRequest("DELETE", database(), &status);
    ASSERT_EQ(status, 200);
    rename("After the zone went");
    EXPECT_TRUE(waitUntil([&] { return serverName() == "After the zone went" && onServer(p) && onServer(second); }, 30000))
        << serverName().toStdString() << " " << onServer(p) << " " << onServer(second);
    EXPECT_TRUE(waitUntil([&] { return a.settled(); }, 30000));
}

// Another device found the zone gone while this one was away, made it anew and put its own project in it.
// This device's next save finds the zone new: everything of ours goes again, and the new zone is read from
// its start.
TEST_F(Recovery, AZoneMadeAnewByAnotherDeviceIsRefilledAndReadFromItsStart) {
    const CadrionProject second = addProject(a, "Second", 200);
    ASSERT_TRUE(waitUntil([&] { return a.settled(); }, 30000));
    a.sync.reset();
    a.store.reset();
    int status = 0;
    httpRequest("DELETE", database(), &status);
    ASSERT_EQ(status, 200);
    Device b;
    CadrionProject other = projectNamed("Other device's", 300);
    other.clipList = QList<Clip>{other.defaultClip()};
    b.put(other);
    b.openOnServer(server.address());
    b.sync->start();
    ASSERT_TRUE(waitUntil([&] { return b.settled() && onServer(other, &b); }, 30000));
    b.sync.reset();

    a.openOnServer(proxy->address());
    a.sync->start();
    ASSERT_TRUE(waitUntil([&] { return a.settled(); }, 30000));
    rename("After the zone was made anew");
    EXPECT_TRUE(waitUntil([&] { return serverName() == "After the zone was made anew" && onServer(p) && onServer(second); }, 30000))
        << serverName().toStdString() << " " << onServer(p) << " " << onServer(second);
    EXPECT_TRUE(waitUntil([&] {
        return a.store->project(other.id) &&
               fileBytes(a.folder(other) + "/recording.mp4") == fileBytes(b.folder(other) + "/recording.mp4");
    }, 30000)) << "the other device's project is fetched";
    EXPECT_TRUE(waitUntil([&] { return a.settled(); }, 30000));
}

TEST_F(Recovery, ServerFaultsShowOnlyWhatTheUserMustKnow) {
    QList<CloudSyncStatus> statuses;
    QObject::connect(a.sync.get(), &CloudSync::statusChanged, a.sync.get(), [&] { statuses.append(a.sync->status()); });
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::optional<CloudSyncStatus> shown; // none: no failure and no missing account shown
    };
    const QList<Case> cases{
        {"the server answers unavailable", [&] { proxy->answerWith(503); }, std::nullopt},
        {"the server cannot be reached", [&] { proxy->down(); }, std::nullopt},
        {"the server is full", [&] { proxy->answerWith(507); }, CloudSyncStatus::failed("The sync server’s storage is full.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        statuses.clear();
        c.fault();
        const QString name = QString("Renamed while ") + c.name;
        rename(name);
        if (c.shown) {
            ASSERT_TRUE(waitUntil([&] { return a.sync->status() == *c.shown; }, 30000))
                << int(a.sync->status().kind) << " " << a.sync->status().message.toStdString();
        } else {
            waitUntil([] { return false; }, 1500); // several tries, each failing
        }
        EXPECT_NE(serverName(), name);
        proxy->up(); // the engine's next try, after its back-off, takes the save out
        if (c.shown) rename(name); // a save the server refused for good goes with the next one
        ASSERT_TRUE(waitUntil([&] { return serverName() == name && a.settled(); }, 30000));
        for (const CloudSyncStatus& s : statuses) {
            EXPECT_NE(s.kind, CloudSyncStatus::Kind::noAccount);
            if (!c.shown) {
                EXPECT_NE(s.kind, CloudSyncStatus::Kind::failed) << s.message.toStdString();
            }
        }
    }
}

TEST_F(Recovery, ASaveNeverSentSurvivesARestartInTheStateFile) {
    proxy->down();
    rename("Queued, never sent");
    const PendingRecordZoneChange save = PendingRecordZoneChange::save(CloudSync::recordID(uuidString(p.id)));
    ASSERT_TRUE(waitUntil([&] {
        const auto state = SyncEngineState::fromSerialization(
            {QJsonDocument::fromJson(fileBytes(a.root + "/CloudSyncState.json")).object()});
        return state && state->pendingRecordZoneChanges().contains(save);
    }));
    // The application goes: its engine with it, unsent.
    a.sync.reset();
    a.store.reset();
    proxy->up();
    a.openOnServer(proxy->address());
    a.sync->start();
    ASSERT_TRUE(waitUntil([&] { return serverName() == "Queued, never sent" && a.settled(); }, 30000));
    EXPECT_EQ(a.sync->restore(), CloudSyncRestore::idle()) << "a start with a state restores nothing";
}

} // namespace
