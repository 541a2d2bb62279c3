// Fetched records turned into project folders and store changes, and the restore of projects missing
// here, over a recording fake engine and a fake clock.
#include "sync/ControllerHarness.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::sync;
using namespace brisma::sync::testing;

namespace {

// Every test here begins with one project, Local, that has files on disk and an entry in the
// store, and a sync object over the fake backend. No engine exists until a test calls start();
// most tests hand records straight to the apply methods, and those that go through handleEvent
// must start first, since the event is passed along with the engine it came from.
class Apply : public ::testing::Test {
protected:
    void SetUp() override {
        local = projectNamed("Local", 100);
        local.clipList = QList<Clip>{local.defaultClip()};
        device.put(local);
        backend = std::make_shared<FakeBackend>();
        device.open(backend);
        // The restore's timed states run on the fake clock, so a test can stand one millisecond
        // before a deadline and then on it without waiting.
        device.sync->setTimer(clock.timer());
    }
    // A downloaded file, as the engine hands it over.
    Asset download(const QString& name, const QByteArray& bytes) {
        // An Asset is made from a path, so the bytes have to be a real file. The same name written
        // twice replaces the earlier bytes, also for a record that was already built and still
        // points there.
        writeFile(downloads.filePath(name), bytes);
        return Asset(downloads.filePath(name));
    }
    // The record is named after the project's id and carries a fixed change tag, which a test can
    // find again in the sidecar. Each map entry becomes an asset under its key. A record with a
    // "background" asset also needs "backgroundName", which this helper leaves to the test.
    Record projectRecord(const CadrionProject& p, const QMap<QString, QByteArray>& assets = {}) {
        Record r(RecordNames::kProject, CloudSync::recordID(uuidString(p.id)));
        r.setChangeTag("1-abc");
        r.set("json", *p.toJson());
        // The file name joins project id and field key, so records of different projects never
        // share a download, while a second record of one project overwrites the first one's file
        // for the same key.
        for (auto it = assets.begin(); it != assets.end(); ++it)
            r.set(it.key(), download(uuidString(p.id) + it.key(), it.value()));
        return r;
    }
    Record mediaRecord(const QString& name, const QByteArray& bytes) {
        Record r(RecordNames::kMedia, CloudSync::recordID(name));
        // Some record names here contain slashes and "..". Hashing gives a plain file name for the
        // download, while the record keeps the hostile name that the test is about.
        r.set("file", download(QString::number(qHash(name)), bytes));
        return r;
    }
    QString file(const CadrionProject& p, const QString& name) const { return device.folder(p) + "/" + name; }

    Device device;
    QTemporaryDir downloads;
    std::shared_ptr<FakeBackend> backend;
    FakeClock clock;
    CadrionProject local;
};

// The cases differ in what is already here and what the record brings. A recording on either side
// is enough for the project to enter the store; with none, the document is held back too, so the
// folder never looks like a complete project. The document is decoded before anything is written,
// and a bad photo name costs the photo alone.
TEST_F(Apply, FetchedProjectRecordsWriteTheFolderAndReplaceTheStoresCopy) {
    // A project new here: its folder, recording, thumbnail, photo, document and sidecar, then the store.
    CadrionProject fresh = projectNamed("Fresh", 50);
    fresh.background = "image:beach.jpg";
    Record r = projectRecord(fresh, {{"video", "movie"}, {"thumb", "picture"}, {"background", "sand"}});
    // The photo is stored under this name, not under its field key: "background" holding "sand"
    // becomes beach.jpg, just as "video" becomes recording.mp4 and "thumb" becomes thumb.jpg.
    r.set("backgroundName", QString("beach.jpg"));
    device.sync->applyFetchedProject(r);
    EXPECT_EQ(fileBytes(file(fresh, "recording.mp4")), "movie");
    EXPECT_EQ(fileBytes(file(fresh, "thumb.jpg")), "picture");
    EXPECT_EQ(fileBytes(file(fresh, "beach.jpg")), "sand");
    EXPECT_EQ(fileBytes(file(fresh, "project.json")), r.bytes("json"));
    const Sidecar sidecar = Sidecar::load(device.folder(fresh));
    // The change tag has to survive in the sidecar's system fields, because a later upload is
    // built on them and must name the revision it replaces.
    EXPECT_EQ(Record::fromSystemFields(*sidecar.systemFields)->changeTag(), "1-abc");
    EXPECT_EQ(sidecar.uploadedBackground, QString("beach.jpg"));
    EXPECT_TRUE(device.store->project(fresh.id));
    EXPECT_TRUE(QFile::exists(downloads.filePath(uuidString(fresh.id) + "video"))) << "copied, never moved";

    // A project here: document and thumbnail replaced, the recording kept.
    CadrionProject edited = local;
    edited.name = "Edited elsewhere";
    device.sync->applyFetchedProject(projectRecord(edited, {{"video", "other movie"}, {"thumb", "new picture"}}));
    EXPECT_EQ(device.store->project(local.id), edited);
    // The record offered "other movie", but a recording that is here is not overwritten; these are
    // still the bytes the fixture put there.
    EXPECT_EQ(fileBytes(file(local, "recording.mp4")), "recording.mp4 of Local");
    EXPECT_EQ(fileBytes(file(local, "thumb.jpg")), "new picture");

    // Without a recording here or in the record: files, but no document and no store entry yet.
    CadrionProject waiting = projectNamed("Waiting", 10);
    waiting.background = "image:sky.jpg";
    Record w = projectRecord(waiting, {{"thumb", "t"}, {"background", "blue"}});
    w.set("backgroundName", QString("sky.jpg"));
    device.sync->applyFetchedProject(w);
    EXPECT_EQ(fileBytes(file(waiting, "sky.jpg")), "blue");
    EXPECT_FALSE(QFile::exists(file(waiting, "project.json")));
    EXPECT_FALSE(device.store->project(waiting.id));

    // A document that does not decode, or a photo name that is a path: nothing written for them.
    CadrionProject broken = projectNamed("Broken", 5);
    Record b = projectRecord(broken, {{"video", "v"}});
    // This replaces the good document the helper had set. The record still has a usable video, so
    // a missing folder shows that no asset was copied before the document was found unreadable.
    b.set("json", QByteArray("{not json"));
    device.sync->applyFetchedProject(b);
    EXPECT_FALSE(QFileInfo::exists(device.folder(broken)));
    CadrionProject hostile = projectNamed("Hostile", 6);
    Record h = projectRecord(hostile, {{"video", "v"}, {"background", "evil"}});
    // Two steps up from the project's folder. Both the root and the folder above it are searched
    // below, in case the name was resolved from another starting point.
    h.set("backgroundName", QString("../../escaped.jpg"));
    device.sync->applyFetchedProject(h);
    EXPECT_FALSE(QFileInfo::exists(device.root + "/escaped.jpg"));
    EXPECT_FALSE(QFileInfo::exists(device.top.filePath("escaped.jpg")));
    EXPECT_TRUE(device.store->project(hostile.id)) << "the project itself is fine";
}

TEST_F(Apply, MediaArriveAndGoUnlessTheProjectStillUsesThem) {
    const QString uuid = uuidString(local.id);
    CadrionProject withClip = local;
    // The clip list is what decides whether a file is in use. The second clip is pointed at
    // clip.mov, so the deletion of that file further down must be refused.
    withClip.clipList = QList<Clip>{local.defaultClip(), local.defaultClip()};
    withClip.clipList->last().file = "clip.mov";
    device.store->save(withClip);

    FetchedRecordZoneChanges fetched;
    // A media record's name is "media.", the project's id, a dot and the file name. The dot after
    // the id is the separator, so the third record asks for the file "/../../x" and the fourth for
    // "sub/x"; both are dropped.
    fetched.modifications = {mediaRecord("media." + uuid + ".clip.mov", "clip"),
                             mediaRecord("media." + uuid + ".recording.mp4", "another recording"),
                             mediaRecord("media." + uuid + "./../../x", "evil"),
                             mediaRecord("media." + uuid + ".sub/x", "evil")};
    device.sync->start();
    device.sync->handleEvent(fetched, *backend->engines.last());
    EXPECT_EQ(fileBytes(file(local, "clip.mov")), "clip");
    EXPECT_EQ(fileBytes(file(local, "recording.mp4")), "recording.mp4 of Local") << "a file here stays";
    // The list says what the server holds, not what was copied: recording.mp4 is entered although
    // its bytes were not taken.
    EXPECT_EQ(Sidecar::load(device.folder(local)).media, (QStringList{"clip.mov", "recording.mp4"}));
    // Four records came and two had usable names. The recording counts as an arrival even though
    // the file here was kept.
    EXPECT_EQ(device.store->mediaArrivals().value(local.id), 2);
    EXPECT_FALSE(QFileInfo::exists(device.root + "/x"));
    EXPECT_FALSE(QFileInfo::exists(device.top.filePath("x")));

    // Deletions: a file still in use stays, one no longer used goes, a foreign name changes nothing.
    writeFile(file(local, "old.mov"), "old");
    // This project has a folder but no store entry, so nothing can claim its file and the deletion
    // goes through.
    const CadrionProject gone = projectNamed("Gone", 1);
    writeFile(file(gone, "left.mov"), "left");
    FetchedRecordZoneChanges deleted;
    deleted.deletions = {{CloudSync::recordID("media." + uuid + ".clip.mov"), "Media"},
                         {CloudSync::recordID("media." + uuid + ".old.mov"), "Media"},
                         {CloudSync::recordID("media." + uuidString(gone.id) + ".left.mov"), "Media"},
                         {CloudSync::recordID("media." + uuid + "./../Projects"), "Media"},
                         {CloudSync::recordID("something else"), ""}};
    device.sync->handleEvent(deleted, *backend->engines.last());
    EXPECT_TRUE(QFile::exists(file(local, "clip.mov")));
    EXPECT_FALSE(QFile::exists(file(local, "old.mov")));
    EXPECT_FALSE(QFile::exists(file(gone, "left.mov")));
    EXPECT_TRUE(QFileInfo::exists(device.root + "/Projects"));
    // clip.mov stays on disk but leaves the list, since the server no longer has it. A file that
    // is in use and not listed is one that queueing will send again.
    EXPECT_EQ(Sidecar::load(device.folder(local)).media, QStringList{"recording.mp4"});

    // A deleted "Project" record takes the project and its folder.
    device.sync->handleEvent(FetchedRecordZoneChanges{{}, {{CloudSync::recordID(uuid), "Project"}}},
                             *backend->engines.last());
    EXPECT_FALSE(device.store->project(local.id));
    EXPECT_FALSE(QFileInfo::exists(device.folder(local)));
}

TEST_F(Apply, ASidecarThatIsALinkOrAHugeThumbnailIsNotTaken) {
    // A sidecar planted as a link to a file elsewhere is not read, and a write replaces the link.
    const QString elsewhere = device.top.filePath("elsewhere.json");
    writeFile(elsewhere, R"({"media":["planted.mov"]})");
    // QFile::link does not overwrite, so an existing sidecar has to go before the link can take
    // its place.
    QFile::remove(file(local, "cloud.json"));
    ASSERT_TRUE(QFile::link(elsewhere, file(local, "cloud.json")));
    EXPECT_EQ(device.sync->loadSidecar(local.id), Sidecar{});
    // Applying media rewrites the sidecar. If that write followed the link, the file elsewhere
    // would change; if the planted content had been read first, planted.mov would show up in the
    // new list.
    device.sync->applyFetchedMedia(mediaRecord("media." + uuidString(local.id) + ".clip.mov", "clip"));
    EXPECT_EQ(fileBytes(elsewhere), R"({"media":["planted.mov"]})");
    EXPECT_EQ(device.sync->loadSidecar(local.id).media, QStringList{"clip.mov"});

    // A "thumbnail" far larger than any picture is left out; the project still arrives.
    CadrionProject edited = local;
    edited.name = "With a huge thumbnail";
    // One byte over the limit is the smallest size that is refused. The old thumbnail stays, and
    // the document from the same record is still applied.
    device.sync->applyFetchedProject(
        projectRecord(edited, {{"thumb", QByteArray(CloudSync::kThumbnailLimit + 1, 'x')}}));
    EXPECT_EQ(fileBytes(file(local, "thumb.jpg")), "thumb.jpg of Local");
    EXPECT_EQ(device.store->project(local.id), edited);
}

// ---- restore -----------------------------------------------------------------------------------------------

class Restore : public Apply {
protected:
    // Runs the search over the scripted pages and says whether it ended.
    bool restoreNow() {
        // The callback comes when the search ends, whether it found projects, found none or met a
        // failing page, so a true result says nothing about success.
        bool done = false;
        device.sync->restoreMissingProjects([&] { done = true; });
        return waitUntil([&] { return done; });
    }
    QList<CloudSyncRestore> seen;
    void watch() {
        // The value is read inside the signal, so the list is right only if the new state is set
        // before the signal goes out.
        QObject::connect(device.sync.get(), &CloudSync::restoreChanged, device.sync.get(),
                         [this] { seen.append(device.sync->restore()); });
    }
};

// The cases share one device, so each must leave the store with its single project and no awaited
// ids, or the next would start from the wrong place.
TEST_F(Restore, SearchOutcomesSetTheProgress) {
    const CadrionProject undecodable = projectNamed("Undecodable", 1);
    Record bad = projectRecord(undecodable);
    bad.set("json", QByteArray("nope"));
    struct Case {
        const char* name;
        QList<std::optional<QList<Record>>> pages;
        CloudSyncRestore after;
    };
    // A page of nullopt is a request that fails. In the second case P1 and P2 were already read
    // when the third page fails, and both are discarded: no partial restore. Records that lead to
    // no restore give idle, while an empty zone or a failure gives the "nothing found" state.
    const QList<Case> cases{
        {"empty zone", {QList<Record>{}}, CloudSyncRestore::nothingFound()},
        {"the third page fails", {QList<Record>{projectRecord(projectNamed("P1", 1))},
                                  QList<Record>{projectRecord(projectNamed("P2", 2))}, std::nullopt},
         CloudSyncRestore::nothingFound()},
        {"all present here", {QList<Record>{projectRecord(local)}}, CloudSyncRestore::idle()},
        {"only an undecodable one missing", {QList<Record>{projectRecord(local), bad}}, CloudSyncRestore::idle()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The search normally starts from this state; the case before has left it idle.
        device.sync->setRestore(CloudSyncRestore::checking());
        backend->pages = c.pages;
        ASSERT_TRUE(restoreNow());
        EXPECT_EQ(device.sync->restore(), c.after);
        EXPECT_TRUE(device.sync->restoreIDs().isEmpty());
        EXPECT_EQ(device.store->projects().size(), 1);
        if (c.after == CloudSyncRestore::nothingFound()) {
            clock.advance(CloudSync::kNothingFoundMs - 1);
            EXPECT_EQ(device.sync->restore(), CloudSyncRestore::nothingFound());
            clock.advance(1);
            EXPECT_EQ(device.sync->restore(), CloudSyncRestore::idle());
        }
    }
    // The requests of all cases pile up in one list. Index 0 is the empty zone's single request; 1
    // to 3 are the failing case: no cursor for its first page, then "1" and "2" from the pages
    // before.
    EXPECT_EQ(backend->cursorsAsked.mid(1, 3), (QList<std::optional<QString>>{std::nullopt, "1", "2"}));
}

TEST_F(Restore, MissingProjectsShowAtOnceAndCountTheirArrivals) {
    const CadrionProject p1 = projectNamed("One", 10), p2 = projectNamed("Two", 20), p3 = projectNamed("Three", 30);
    // A folder holding a document but no recording is restored again, its document replaced.
    writeFile(file(p1, "project.json"), "stale");
    writeFile(file(p2, "thumb.jpg"), "kept thumbnail");
    // Four records on two pages, but Local is here with its recording, so three are missing: the
    // progress begins at 0 of 3 and the store grows from one project to four.
    backend->pages = {QList<Record>{projectRecord(p1, {{"thumb", "one"}}), projectRecord(p2)},
                      QList<Record>{projectRecord(p3, {{"thumb", "three"}}), projectRecord(local)}};
    watch();
    ASSERT_TRUE(restoreNow());
    EXPECT_EQ(device.sync->restore(), CloudSyncRestore::restoring(0, 3));
    EXPECT_EQ(device.sync->restoreIDs(), (QSet<QUuid>{p1.id, p2.id, p3.id}));
    EXPECT_EQ(device.store->projects().size(), 4);
    EXPECT_EQ(device.store->downloading(), (QSet<QUuid>{p1.id, p2.id, p3.id}));
    // Unlike an ordinary fetch without a recording, the restore writes the document at once and
    // enters the project in the store, marked as downloading until its video comes.
    EXPECT_EQ(fileBytes(file(p1, "project.json")), *p1.toJson());
    EXPECT_EQ(fileBytes(file(p1, "thumb.jpg")), "one");
    EXPECT_EQ(fileBytes(file(p2, "thumb.jpg")), "kept thumbnail");
    EXPECT_TRUE(Sidecar::load(device.folder(p3)).systemFields);

    device.sync->restoredProjectArrived(local.id); // not awaited: nothing moves
    // The order differs from that of the search on purpose: progress counts arrivals and does not
    // depend on which project comes first.
    for (const CadrionProject& p : {p2, p1, p3}) device.sync->applyFetchedProject(projectRecord(p, {{"video", "movie"}}));
    EXPECT_TRUE(device.store->downloading().isEmpty());
    clock.advance(CloudSync::kFinishedMs - 1);
    EXPECT_EQ(device.sync->restore(), CloudSyncRestore::finished(3));
    clock.advance(1);
    // Five changes in all. The arrival of Local, which was not awaited, added no entry, and the
    // last step to idle comes from the timer.
    EXPECT_EQ(seen, (QList<CloudSyncRestore>{CloudSyncRestore::restoring(0, 3), CloudSyncRestore::restoring(1, 3),
                                             CloudSyncRestore::restoring(2, 3), CloudSyncRestore::finished(3),
                                             CloudSyncRestore::idle()}));
}

TEST_F(Restore, AFirstStartSearchesBeforeTheEngineFetchesAndALaterOneDoesNot) {
    const CadrionProject missing = projectNamed("Missing", 10);
    backend->pages = {QList<Record>{projectRecord(missing)}};
    device.sync->start();
    FakeEngine& first = *backend->engines.last();
    // The fetch is the last step of a first start, so once it is seen the search has ended and its
    // results can be checked without a further wait.
    ASSERT_TRUE(waitUntil([&] { return first.fetches == 1; }));
    EXPECT_EQ(backend->cursorsAsked.size(), 1);
    EXPECT_EQ(first.starts, 1);
    EXPECT_EQ(device.sync->restore(), CloudSyncRestore::restoring(0, 1));
    EXPECT_TRUE(device.store->downloading().contains(missing.id));
    // The engine's sign-in queues every project but the one still arriving: sent back, this device's
    // revision would hide the server's record with its recording.
    device.sync->handleEvent(AccountChange{AccountChange::Kind::signIn}, first);
    EXPECT_TRUE(first.pendingNames(PendingRecordZoneChange::Kind::saveRecord).contains(uuidString(local.id)));
    EXPECT_FALSE(first.pendingNames(PendingRecordZoneChange::Kind::saveRecord).contains(uuidString(missing.id)));

    // With a saved state: no search, the engine runs at once.
    device.sync->handleEvent(StateUpdate{first.state().serialization()}, first);
    device.sync->stop();
    device.sync->start();
    EXPECT_EQ(backend->engines.last()->starts, 1);
    ASSERT_TRUE(waitUntil([&] { return backend->engines.last()->fetches == 1; }));
    // Still the one request of the first start.
    EXPECT_EQ(backend->cursorsAsked.size(), 1);
}

} // namespace
