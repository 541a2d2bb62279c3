// The engine against a real PouchDB Server on loopback: what it saves reads back, conflicts and missing
// records come back with their codes, tokens and tombstones, partial updates, a state that survives, and
// retries while the server is away.
#include "sync/EngineHarness.h"
#include "sync/FaultProxy.h"

#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>

using namespace brisma::sync;
using namespace brisma::sync::testing;

namespace {

class SyncServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.ready()) << "pouchdb-server did not start (run scripts/setup)"; }

    // A file of `size` random bytes in the test's folder.
    QString randomFile(const QString& name, int size) {
        QByteArray data(size, Qt::Uninitialized);
        QRandomGenerator gen(size);
        for (char& c : data) c = char(gen.bounded(256));
        const QString path = files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return path;
    }
    // Starts a client with its zone saved.
    std::unique_ptr<Client> client(std::optional<StateSerialization> state = std::nullopt) {
        auto c = std::make_unique<Client>(server.address(), std::move(state));
        c->engine->addPendingDatabaseChanges({{PendingDatabaseChange::Kind::saveZone, kZone}});
        c->engine->start();
        return c;
    }
    Record project(const QString& name, const QByteArray& json) {
        Record r(QStringLiteral("Project"), rid(name));
        r.set("json", json);
        return r;
    }
    static std::optional<Record> find(const QList<Record>& records, const QString& name) {
        for (const Record& r : records)
            if (r.id().recordName == name) return r;
        return std::nullopt;
    }

    PouchServer server;
    QTemporaryDir files;
};

TEST_F(SyncServer, SavedRecordReadsBackFieldByFieldWithItsAssetsByteForByte) {
    auto a = client();
    Record r = project("6F1C6B40-0000-4000-8000-000000000001", QByteArray("{\"name\":\"Trip\"}\0\xff", 17));
    r.set("backgroundName", QStringLiteral("beach café.jpg"));
    r.set("video", Asset{randomFile("recording.mp4", 3 * 1024 * 1024 + 17)});
    r.set("thumb", Asset{randomFile("thumb.jpg", 4000)});
    a->save(r);
    ASSERT_TRUE(waitUntil([&] { return a->idle(); }));
    for (const auto& f : a->delegate.failedSaves()) ADD_FAILURE() << f.error.code << " " << f.error.message.toStdString();
    ASSERT_EQ(a->delegate.saved().size(), 1);
    const Record saved = a->delegate.saved().first();
    EXPECT_FALSE(saved.changeTag().isEmpty());
    EXPECT_EQ(saved.bytes("json"), r.bytes("json"));

    auto b = client();
    ASSERT_TRUE(waitUntil([&] { return find(b->delegate.fetched(), r.id().recordName).has_value(); }));
    const Record got = *find(b->delegate.fetched(), r.id().recordName);
    EXPECT_EQ(got.recordType(), "Project");
    EXPECT_EQ(got.changeTag(), saved.changeTag());
    EXPECT_EQ(got.bytes("json"), r.bytes("json"));
    EXPECT_EQ(got.string("backgroundName"), QStringLiteral("beach café.jpg"));
    for (const char* key : {"video", "thumb"}) {
        ASSERT_TRUE(got.asset(key) && got.asset(key)->hasFile()) << key;
        EXPECT_EQ(fileBytes(got.asset(key)->filePath), fileBytes(r.asset(key)->filePath)) << key;
    }
    // The writer does not get its own save back.
    a->fetchNow();
    EXPECT_FALSE(find(a->delegate.fetched(), r.id().recordName));
}

TEST_F(SyncServer, StaleSaveGetsTheServersRecordAndASaveOfADeletedRecordIsUnknown) {
    auto a = client();
    const Record r = project("conflict", "1");
    a->save(r);
    ASSERT_TRUE(waitUntil([&] { return a->delegate.saved().size() == 1; }));
    const Record first = a->delegate.saved().first();

    // A second client updates it from the same revision first.
    auto b = client();
    Record fromB = *Record::fromSystemFields(first.encodeSystemFields());
    fromB.set("json", QByteArray("2"));
    b->save(fromB);
    ASSERT_TRUE(waitUntil([&] { return b->delegate.saved().size() == 1; }));

    Record stale = *Record::fromSystemFields(first.encodeSystemFields());
    stale.set("json", QByteArray("3"));
    a->save(stale);
    ASSERT_TRUE(waitUntil([&] { return a->delegate.failedSaves().size() == 1; }));
    const FailedRecordSave failure = a->delegate.failedSaves().first();
    EXPECT_EQ(failure.error.code, SyncError::serverRecordChanged);
    ASSERT_TRUE(failure.serverRecord);
    EXPECT_EQ(failure.serverRecord->bytes("json"), QByteArray("2"));
    EXPECT_EQ(failure.serverRecord->changeTag(), b->delegate.saved().first().changeTag());
    EXPECT_TRUE(a->idle()) << "a refused save leaves the pending list";

    // Deleted, then saved with a revision it had: the record is gone.
    b->engine->addPendingRecordZoneChanges({PendingRecordZoneChange::remove(r.id())});
    ASSERT_TRUE(waitUntil([&] { return b->idle() && !b->delegate.all<SentRecordZoneChanges>().last().deletedRecordIDs.isEmpty(); }));
    Record gone = *Record::fromSystemFields(b->delegate.saved().first().encodeSystemFields());
    gone.set("json", QByteArray("4"));
    a->save(gone);
    ASSERT_TRUE(waitUntil([&] { return a->delegate.failedSaves().size() == 2; }));
    EXPECT_EQ(a->delegate.failedSaves().last().error.code, SyncError::unknownItem);

    // A new record over an existing name conflicts too.
    a->save(project("taken", "x"));
    ASSERT_TRUE(waitUntil([&] { return a->delegate.saved().size() == 2; }));
    b->save(project("taken", "y"));
    ASSERT_TRUE(waitUntil([&] { return b->delegate.failedSaves().size() == 1; }));
    EXPECT_EQ(b->delegate.failedSaves().first().error.code, SyncError::serverRecordChanged);
}

TEST_F(SyncServer, ASavePutBackAfterEveryRefusalWaitsLongerEachTime) {
    auto a = client();
    a->save(project("taken", "x"));
    ASSERT_TRUE(waitUntil([&] { return a->delegate.saved().size() == 1; }));
    // B keeps putting back a new record over the name, which the server refuses every time.
    auto b = client();
    QList<int> pauses;
    b->delegate.onEvent = [&](const SyncEvent& event, SyncEngineApi& engine) {
        const auto* sent = std::get_if<SentRecordZoneChanges>(&event);
        if (!sent || sent->failedRecordSaves.isEmpty()) return;
        engine.addPendingRecordZoneChanges({PendingRecordZoneChange::save(sent->failedRecordSaves.first().record.id())});
        // Read once the send has ended and set its next pause.
        QTimer::singleShot(0, b->engine.get(), [&] { pauses.append(b->engine->scheduledSendMs()); });
    };
    b->save(project("taken", "y"));
    // The first send also saved the zone; from then on nothing changes on the server.
    ASSERT_TRUE(waitUntil([&] { return pauses.size() >= 5; }));
    EXPECT_GE(pauses[1], fastTiming().retryBaseMs);
    for (int i = 2; i < 5; ++i) EXPECT_GT(pauses[i], pauses[i - 1]) << i;
    EXPECT_LE(pauses[4], fastTiming().retryMaximumMs);
}

TEST_F(SyncServer, SaveIntoAMissingZoneIsZoneNotFound) {
    Client a(server.address());
    a.engine->start();
    a.save(project("orphan", "1"));
    ASSERT_TRUE(waitUntil([&] { return a.delegate.failedSaves().size() == 1; }));
    EXPECT_EQ(a.delegate.failedSaves().first().error.code, SyncError::zoneNotFound);
}

// A record saved before, saved again once its zone's database is gone or made anew (by another device,
// with that device's record in it): the zone is not found, and the engine forgets it, so that once saved
// again it is read from its start.
TEST_F(SyncServer, ASaveAfterTheZoneWentOrWasMadeAnewIsZoneNotFoundAndTheZoneIsReadAgainWhole) {
    for (const bool madeAnew : {false, true}) {
        SCOPED_TRACE(madeAnew ? "made anew" : "gone");
        auto a = client();
        a->save(project("kept", "1"));
        ASSERT_TRUE(waitUntil([&] { return a->idle() && !a->engine->state().changeToken(kZone).isNull(); }));
        const Record first = a->delegate.saved().first();
        a->engine->stop(); // away while it happens
        const QString database = server.address() + "/" + a->container->databaseName(kZone);
        int status = 0;
        httpRequest("DELETE", database, &status);
        ASSERT_EQ(status, 200);
        std::unique_ptr<Client> b;
        if (madeAnew) {
            b = client();
            b->save(project("other", "2"));
            ASSERT_TRUE(waitUntil([&] { return b->idle() && b->delegate.saved().size() == 1; }));
        }
        a->engine->start();
        Record again = *Record::fromSystemFields(first.encodeSystemFields());
        again.set("json", QByteArray("3"));
        a->save(again);
        ASSERT_TRUE(waitUntil([&] { return a->delegate.failedSaves().size() == 1; }));
        EXPECT_EQ(a->delegate.failedSaves().first().error.code, SyncError::zoneNotFound);
        EXPECT_FALSE(a->engine->state().zones().contains(kZone));

        a->engine->addPendingDatabaseChanges({{PendingDatabaseChange::Kind::saveZone, kZone}});
        a->save(project("kept", "3"));
        ASSERT_TRUE(waitUntil([&] { return a->idle() && a->delegate.saved().size() == 2; }));
        ASSERT_TRUE(a->fetchNow());
        EXPECT_EQ(find(a->delegate.fetched(), "other").has_value(), madeAnew);
        a.reset();
        b.reset();
        httpRequest("DELETE", database);
    }
}

TEST_F(SyncServer, FetchAfterATokenReturnsOnlyNewerChangesAndTombstonesWithTheirType) {
    auto a = client();
    a->save(project("one", "1"));
    Record media(QStringLiteral("Media"), rid("media.X.clip.mov"));
    media.set("name", QStringLiteral("clip.mov"));
    a->save(media);
    ASSERT_TRUE(waitUntil([&] { return a->idle(); }));

    auto b = client();
    ASSERT_TRUE(waitUntil([&] { return b->delegate.fetched().size() == 2; }));
    b->fetchNow();
    const auto token = b->engine->state().serialization();
    b.reset();

    a->save(project("two", "2"));
    a->engine->addPendingRecordZoneChanges({PendingRecordZoneChange::remove(media.id())});
    ASSERT_TRUE(waitUntil([&] { return a->idle(); }));

    auto later = client(token);
    ASSERT_TRUE(waitUntil([&] { return !later->delegate.fetched().isEmpty() && !later->delegate.deletions().isEmpty(); }));
    later->fetchNow();
    ASSERT_EQ(later->delegate.fetched().size(), 1);
    EXPECT_EQ(later->delegate.fetched().first().id().recordName, "two");
    ASSERT_EQ(later->delegate.deletions().size(), 1);
    EXPECT_EQ(later->delegate.deletions().first().recordID, media.id());
    EXPECT_EQ(later->delegate.deletions().first().recordType, "Media");
}

TEST_F(SyncServer, RecordRebuiltFromSystemFieldsChangesOnlyTheFieldsItSets) {
    auto a = client();
    Record r = project("partial", "old");
    r.set("backgroundName", QStringLiteral("sea.jpg"));
    r.set("video", Asset{randomFile("v.mp4", 70000)});
    a->save(r);
    ASSERT_TRUE(waitUntil([&] { return a->delegate.saved().size() == 1; }));

    Record rebuilt = *Record::fromSystemFields(a->delegate.saved().first().encodeSystemFields());
    EXPECT_TRUE(rebuilt.fields().isEmpty());
    rebuilt.set("json", QByteArray("new"));
    rebuilt.set("thumb", Asset{randomFile("t.jpg", 900)});
    a->save(rebuilt);
    ASSERT_TRUE(waitUntil([&] { return a->delegate.saved().size() == 2; }));
    EXPECT_EQ(a->delegate.saved().last().fields().keys(), (QList<QString>{"json", "thumb"}));

    auto b = client();
    ASSERT_TRUE(waitUntil([&] { return find(b->delegate.fetched(), "partial").has_value(); }));
    const Record got = *find(b->delegate.fetched(), "partial");
    EXPECT_EQ(got.bytes("json"), QByteArray("new"));
    EXPECT_EQ(got.string("backgroundName"), QStringLiteral("sea.jpg"));
    EXPECT_EQ(fileBytes(got.asset("video")->filePath), fileBytes(files.filePath("v.mp4")));
    EXPECT_EQ(fileBytes(got.asset("thumb")->filePath), fileBytes(files.filePath("t.jpg")));
}

TEST_F(SyncServer, PendingStateSurvivesSerialisationIntoANewEngine) {
    StateSerialization state;
    {
        Client a(server.address());
        a.engine->addPendingDatabaseChanges({{PendingDatabaseChange::Kind::saveZone, kZone}});
        a.engine->addPendingRecordZoneChanges({PendingRecordZoneChange::save(rid("kept"))});
        state = a.engine->state().serialization(); // never started: nothing went out
    }
    Client b(server.address(), state);
    EXPECT_EQ(b.engine->state().pendingRecordZoneChanges().size(), 1);
    b.delegate.records.insert(rid("kept"), project("kept", "k"));
    b.engine->start();
    ASSERT_TRUE(waitUntil([&] { return b.idle() && b.delegate.saved().size() == 1; }));

    auto reader = client();
    ASSERT_TRUE(waitUntil([&] { return find(reader->delegate.fetched(), "kept").has_value(); }));
}

TEST_F(SyncServer, SaveStaysPendingWhileTheServerIsAwayOrFailingAndGoesOutAfter) {
    FaultProxy proxy(server.port());
    Client a(proxy.address());
    a.engine->addPendingDatabaseChanges({{PendingDatabaseChange::Kind::saveZone, kZone}});
    a.engine->start();
    ASSERT_TRUE(waitUntil([&] { return !a.engine->state().hasPendingChanges(); }));

    proxy.down();
    a.save(project("offline", "1"));
    QTest::qWait(600);
    EXPECT_FALSE(a.idle());
    EXPECT_TRUE(a.delegate.saved().isEmpty());

    proxy.up();
    for (int status : {503, 429}) {
        proxy.answerWith(status);
        const int before = proxy.refusedRequests();
        ASSERT_TRUE(waitUntil([&] { return proxy.refusedRequests() > before + 1; })) << status;
        EXPECT_FALSE(a.idle()) << status;
    }
    proxy.answerWith(0);
    ASSERT_TRUE(waitUntil([&] { return a.idle(); }));
    ASSERT_EQ(a.delegate.saved().size(), 1);
    for (const auto& f : a.delegate.failedSaves()) EXPECT_TRUE(f.error.isTransient()) << f.error.code;
}

TEST_F(SyncServer, ServerGoneInTheMiddleOfASendLosesAndDuplicatesNothing) {
    FaultProxy proxy(server.port());
    Client a(proxy.address());
    a.engine->addPendingDatabaseChanges({{PendingDatabaseChange::Kind::saveZone, kZone}});
    a.engine->start();
    ASSERT_TRUE(waitUntil([&] { return a.idle(); }));
    Record big(QStringLiteral("Media"), rid("media.big"));
    big.set("file", Asset(randomFile("big.mov", 8 * 1024 * 1024)));
    a.save(big);
    a.save(project("small", "s"));
    ASSERT_TRUE(waitUntil([&] { return !a.delegate.all<WillSendChanges>().isEmpty(); }));
    proxy.down();
    QTest::qWait(300);
    proxy.up();
    ASSERT_TRUE(waitUntil([&] { return a.idle(); }, 60000));

    auto b = client();
    ASSERT_TRUE(waitUntil([&] { return b->delegate.fetched().size() == 2; }));
    b->fetchNow();
    EXPECT_EQ(b->delegate.fetched().size(), 2);
    const auto got = find(b->delegate.fetched(), "media.big");
    ASSERT_TRUE(got);
    EXPECT_EQ(fileBytes(got->asset("file")->filePath), fileBytes(files.filePath("big.mov")));
    for (const auto& f : a.delegate.failedSaves())
        EXPECT_TRUE(f.error.isTransient() || f.error.code == SyncError::serverRecordChanged) << f.error.code;
}

TEST_F(SyncServer, QueryPagesThroughTheRecordsOfAType) {
    auto a = client();
    QStringList names;
    for (int i = 0; i < 5; ++i) {
        Record r = project(QStringLiteral("P%1").arg(i), QByteArray::number(i));
        r.set("thumb", Asset{randomFile(QStringLiteral("t%1.jpg").arg(i), 100 + i)});
        r.set("video", Asset{randomFile(QStringLiteral("v%1.mp4").arg(i), 1000)});
        a->save(r);
        names << r.id().recordName;
        Record m(QStringLiteral("Media"), rid(QStringLiteral("P%1.media").arg(i)));
        a->save(m);
    }
    ASSERT_TRUE(waitUntil([&] { return a->idle(); }));

    QStringList seen;
    int pages = 0;
    std::optional<QString> cursor;
    do {
        bool answered = false;
        a->container->queryRecords(kZone, "Project", {"json", "thumb"}, 2, cursor,
                                  [&](std::optional<QueryPage> page, SyncError error) {
            answered = true;
            ASSERT_TRUE(page) << error.message.toStdString();
            EXPECT_LE(page->records.size(), 2);
            for (const Record& r : page->records) {
                seen << r.id().recordName;
                EXPECT_EQ(r.fields().keys(), (QList<QString>{"json", "thumb"}));
                const int i = r.id().recordName.mid(1).toInt();
                EXPECT_EQ(fileBytes(r.asset("thumb")->filePath), fileBytes(files.filePath(QStringLiteral("t%1.jpg").arg(i))));
            }
            cursor = page->cursor;
        });
        ASSERT_TRUE(waitUntil([&] { return answered; }));
        ASSERT_LT(++pages, 10);
    } while (cursor);
    EXPECT_EQ(seen, names);
}

TEST_F(SyncServer, ChangeFeedBringsAnotherClientsSaveWithoutBeingAsked) {
    auto b = client();
    ASSERT_TRUE(waitUntil([&] { return !b->delegate.all<DidFetchChanges>().isEmpty(); }));
    auto a = client();
    a->save(project("pushed", "p"));
    ASSERT_TRUE(waitUntil([&] { return find(b->delegate.fetched(), "pushed").has_value(); }));
}

TEST_F(SyncServer, NoEventAfterStopReturnsNorAfterTheEngineIsGone) {
    auto a = client();
    a->save(project("late", "1"));
    a->engine->fetchChanges();
    a->engine->stop();
    const auto count = a->delegate.events.size();
    EXPECT_EQ(a->engine->pendingRequests(), 0);
    QTest::qWait(300);
    EXPECT_EQ(a->delegate.events.size(), count);
    EXPECT_FALSE(a->idle()) << "stopping keeps what is pending";

    a->engine->start();
    ASSERT_TRUE(waitUntil([&] { return a->delegate.events.size() > count; }));
    a->engine.reset();
    const auto after = a->delegate.events.size();
    QTest::qWait(300);
    EXPECT_EQ(a->delegate.events.size(), after);
}

} // namespace
