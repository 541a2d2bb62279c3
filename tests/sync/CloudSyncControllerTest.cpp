// The controller over a recording fake engine: what starting queues, what saves and deletions queue, the
// records it builds and the sidecar, the batches, the first pass, and hostile names.
#include "sync/ControllerHarness.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::sync;
using namespace brisma::sync::testing;
using Kind = PendingRecordZoneChange::Kind;

namespace {

// Two projects, A and B, each with its own recording, are in the store before the sync object
// opens. Tests then start it, feed it events as the engine would and read back the engine's queue,
// the sidecars and the status. The expected queues are compared in order, with B before A.
class Controller : public ::testing::Test {
protected:
    void SetUp() override {
        a = projectNamed("A", 100);
        b = projectNamed("B", 200);
        device.put(a);
        device.put(b);
        backend = std::make_shared<FakeBackend>();
        device.open(backend);
    }
    // This is the newest engine, so after a restart or an account switch it names another object.
    // A test that needs the old one has to take a reference before that.
    FakeEngine& engine() { return *backend->engines.last(); }
    QString media(const CadrionProject& p, const QString& file) { return RecordNames::media(p.id, file); }

    Device device;
    std::shared_ptr<FakeBackend> backend;
    CadrionProject a, b;
};

TEST_F(Controller, FirstStartQueuesZoneProjectsAndMediaAndALaterStartOnlyMedia) {
    // Queues are filled during start() itself, while the search and the account check finish
    // later. That is why everything up to the second start can be checked without waiting.
    device.sync->start();
    ASSERT_EQ(backend->engines.size(), 1);
    EXPECT_EQ(engine().starts, 0) << "without a state the engine waits for the restore's search";
    EXPECT_EQ(engine().state().pendingDatabaseChanges().size(), 1);
    // Projects come first, then their media, so a project's record is queued ahead of its files.
    EXPECT_EQ(engine().pendingNames(Kind::saveRecord),
              (QStringList{uuidString(b.id), uuidString(a.id), media(b, "recording.mp4"), media(a, "recording.mp4")}));
    EXPECT_EQ(device.sync->restore(), CloudSyncRestore::checking());
    EXPECT_EQ(device.sync->status(), CloudSyncStatus::syncing());
    // A media file is listed when it is queued, not when the server confirms it. This is what
    // keeps later saves from queueing it again.
    EXPECT_EQ(Sidecar::load(device.folder(a)).media, QStringList{"recording.mp4"});

    device.sync->start(); // an engine exists: nothing happens
    EXPECT_EQ(backend->engines.size(), 1);

    // The state file the engine's updates wrote is read by the next start.
    device.sync->handleEvent(StateUpdate{engine().state().serialization()}, engine());
    device.sync->stop();
    EXPECT_EQ(device.sync->status(), CloudSyncStatus::off());
    EXPECT_FALSE(device.sync->hasEngine());
    CadrionProject withClip = a;
    withClip.clipList = QList<Clip>{a.defaultClip(), a.defaultClip()};
    withClip.clipList->last().file = "clip2.mov";
    writeFile(device.folder(a) + "/clip2.mov", "clip");
    // The save goes unseen, so start() has to find the clip by itself: it compares the files the
    // project uses with the sidecar's list, where clip2.mov is absent.
    device.store->save(withClip); // while stopped: nothing is queued
    device.sync->start();
    ASSERT_EQ(backend->engines.size(), 2);
    EXPECT_TRUE(backend->states.last().has_value());
    EXPECT_EQ(engine().starts, 1);
    EXPECT_TRUE(engine().pendingNames(Kind::saveRecord).contains(media(a, "clip2.mov")));
    EXPECT_EQ(device.sync->restore(), CloudSyncRestore::checking()) << "left as the first start set it";
}

// Each save queues the project's record and then compares the media in use with the sidecar's
// list: new files that exist are queued, listed files no longer used are deleted on the server.
// The sidecar is rewritten only when its list changes.
TEST_F(Controller, QueueingFollowsTheMediaTheProjectUses) {
    device.sync->start();
    // An empty engine state drops what start() queued, so that the lists below hold nothing but
    // the effect of one save.
    engine().engineState = SyncEngineState();
    const QByteArray sidecar = device.sidecarBytes(a);

    // The edits add up on one project, so the order of the steps matters; each expectation is for
    // the state the earlier steps left behind.
    struct Step {
        const char* what;
        std::function<void(CadrionProject&)> edit;
        QStringList saves, deletes, sidecarMedia;
        bool sidecarUnchanged;
    };
    const QString clip = "clip2.mov", missing = "missing.mov";
    writeFile(device.folder(a) + "/" + clip, "clip");
    // After the second step the list holds clip2.mov and recording.mp4. The third adds a clip
    // without a file, which is neither queued nor listed. The fourth drops both clips, yet deletes
    // one record, because missing.mov was never listed. The last adds a path as a clip name, which
    // is ignored like a missing file.
    const QList<Step> steps{
        {"media all known", [](CadrionProject&) {}, {uuidString(a.id)}, {}, {"recording.mp4"}, true},
        {"a clip added", [&](CadrionProject& p) { p.clipList = QList<Clip>{p.defaultClip(), p.defaultClip()};
                                                   p.clipList->last().file = clip; },
         {uuidString(a.id), media(a, clip)}, {}, {clip, "recording.mp4"}, false},
        {"a clip whose file is missing", [&](CadrionProject& p) { p.clipList->append(p.defaultClip());
                                                                   p.clipList->last().file = missing; },
         {uuidString(a.id)}, {}, {clip, "recording.mp4"}, true},
        {"the clip removed", [&](CadrionProject& p) { p.clipList = QList<Clip>{p.defaultClip()}; },
         {uuidString(a.id)}, {media(a, clip)}, {"recording.mp4"}, false},
        {"a hostile clip name", [&](CadrionProject& p) { p.clipList->append(p.defaultClip());
                                                          p.clipList->last().file = "../../etc/passwd"; },
         {uuidString(a.id)}, {}, {"recording.mp4"}, true},
    };
    CadrionProject project = a;
    for (const Step& step : steps) {
        engine().engineState = SyncEngineState();
        // The bytes are compared as well as the list, to show that a save without media changes
        // leaves the sidecar's content exactly as it was.
        const QByteArray before = device.sidecarBytes(a);
        step.edit(project);
        device.store->save(project);
        EXPECT_EQ(engine().pendingNames(Kind::saveRecord), step.saves) << step.what;
        EXPECT_EQ(engine().pendingNames(Kind::deleteRecord), step.deletes) << step.what;
        EXPECT_EQ(Sidecar::load(device.folder(a)).media, step.sidecarMedia) << step.what;
        if (step.sidecarUnchanged) {
            EXPECT_EQ(device.sidecarBytes(a), before) << step.what;
        }
    }
    (void)sidecar;

    // The removed project still names the hostile clip from the last step. The deletions cover the
    // project and its listed media, so that name does not appear.
    engine().engineState = SyncEngineState();
    device.store->remove(a.id);
    EXPECT_EQ(engine().pendingNames(Kind::deleteRecord), (QStringList{uuidString(a.id), media(a, "recording.mp4")}));
}

// The sidecar decides how much a record carries. Without system fields the record is new and holds
// every field; with them it is an update with the server's tag, without the recording, and with
// the photo only if its name differs from the one last confirmed.
TEST_F(Controller, RecordsAreBuiltAnewUntilTheServerConfirmedASave) {
    CadrionProject photo = a;
    photo.background = "image:beach.jpg";
    writeFile(device.folder(a) + "/beach.jpg", "photo");
    device.store->save(photo);
    device.sync->start();
    const RecordID id = CloudSync::recordID(uuidString(a.id));

    auto first = device.sync->buildRecord(id);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->recordType(), "Project");
    EXPECT_EQ(first->fields().keys(), (QList<QString>{"background", "backgroundName", "json", "thumb", "video"}));
    EXPECT_EQ(first->bytes("json"), device.store->project(a.id)->toJson());
    EXPECT_FALSE(Sidecar::load(device.folder(a)).uploadedBackground) << "only a confirmed save records the photo";

    // The engine reports a save by handing back the record with the tag the server gave it; this
    // copy plays that part.
    Record saved = *first;
    saved.setChangeTag("1-abc");
    device.sync->handleEvent(SentRecordZoneChanges{{saved}, {}, {}, {}}, engine());
    EXPECT_EQ(Sidecar::load(device.folder(a)).uploadedBackground, QString("beach.jpg"));
    auto rebuilt = device.sync->buildRecord(id);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->changeTag(), "1-abc");
    // The recording is not sent again, and beach.jpg is left out because it is the photo the
    // sidecar now names as uploaded.
    EXPECT_EQ(rebuilt->fields().keys(), (QList<QString>{"json", "thumb"}));

    photo.background = "image:forest.jpg";
    device.store->save(photo);
    // The store already names forest.jpg, but a record cannot carry a file that is not there. Once
    // the file is written, the same call includes it, since forest.jpg is not the uploaded
    // beach.jpg.
    EXPECT_FALSE(device.sync->buildRecord(id)->has("background")) << "the new photo is not in the folder";
    writeFile(device.folder(a) + "/forest.jpg", "photo 2");
    EXPECT_EQ(device.sync->buildRecord(id)->string("backgroundName"), QString("forest.jpg"));

    // An unknown record clears the system fields: the next build is new again.
    device.sync->handleEvent(SentRecordZoneChanges{{}, {{saved, SyncError::of(SyncError::unknownItem), {}}}, {}, {}}, engine());
    EXPECT_TRUE(device.sync->buildRecord(id)->has("video"));
    EXPECT_TRUE(engine().pendingNames(Kind::saveRecord).contains(id.recordName));
}

TEST_F(Controller, MediaNamesAndHostileOnesTouchNothingOutsideTheProject) {
    device.sync->start();
    // These are real files outside the project, so that a name climbing out of the folder could
    // find something to send.
    writeFile(device.top.filePath("x"), "outside");
    writeFile(device.root + "/Projects/x", "outside");
    const QString uuid = uuidString(a.id);
    // The two flags stand for two separate checks. Parsing looks at the shape of the name and
    // accepts paths such as "/../x" as file names; building then refuses them, and also refuses a
    // plain name whose file does not exist.
    struct Case { QString name; bool media; bool builds; };
    // The shortest name that parses has 44 characters: 6 for "media.", 36 for the id, 1 for the
    // dot and at least 1 for the file. In the last case the file name left after the separating
    // dot is "..".
    const QList<Case> cases{
        {"media." + uuid + ".recording.mp4", true, true},
        {"media." + uuid.toLower() + ".recording.mp4", true, true},
        {"media." + uuid + ".x", true, false},                  // 44 characters; no such file
        {"media." + uuid + ".", false, false},                   // 43 characters
        {"media.not-a-uuid-at-all-but-36-chars!!.file", false, false},
        {"media." + uuid + "./../../x", true, false},
        {"media." + uuid + "./../x", true, false},
        {"media." + uuid + ".sub/recording.mp4", true, false},
        {"media." + uuid + "...", true, false},
    };
    for (const Case& c : cases) {
        const RecordID id = CloudSync::recordID(c.name);
        EXPECT_EQ(CloudSync::parseMediaRecordName(id).has_value(), c.media) << c.name.toStdString();
        const auto record = device.sync->buildRecord(id);
        EXPECT_EQ(record.has_value(), c.builds) << c.name.toStdString();
        if (record) {
            // The lower-case id leads here too: the id is compared as a value, and the asset's
            // path is built from the project's own folder.
            EXPECT_EQ(record->asset("file")->filePath, device.folder(a) + "/recording.mp4");
        }
    }
    EXPECT_FALSE(device.sync->buildRecord(CloudSync::recordID("not ours")));
}

TEST_F(Controller, BatchDropsSavesThatCannotBeBuiltAndKeepsDeletions) {
    device.sync->start();
    // An id that no project in the store has, so a save for it has nothing to be built from, while
    // a deletion needs only the name.
    const QString gone = uuidString(QUuid::createUuid());
    engine().engineState = SyncEngineState();
    engine().addPendingRecordZoneChanges({PendingRecordZoneChange::save(CloudSync::recordID(gone)),
                                          PendingRecordZoneChange::remove(CloudSync::recordID(gone)),
                                          PendingRecordZoneChange::save(CloudSync::recordID(uuidString(b.id))),
                                          PendingRecordZoneChange::save(CloudSync::recordID(media(b, "nope.mov")))});
    // A save of the same record as a pending deletion replaces it; queue the gone project's deletion again.
    engine().addPendingRecordZoneChanges({PendingRecordZoneChange::remove(CloudSync::recordID(gone))});
    // B's project can be built; nope.mov cannot, as B's folder has no such file. The batch
    // therefore holds one save and one deletion.
    const auto batch = device.sync->nextRecordZoneChangeBatch({}, engine());
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->recordsToSave.size(), 1);
    EXPECT_EQ(batch->recordsToSave.first().id().recordName, uuidString(b.id));
    EXPECT_EQ(batch->recordIDsToDelete, QList<RecordID>{CloudSync::recordID(gone)});
    // Saves that cannot be built are also taken off the engine's queue, or they would come up
    // again with every batch. B stays, because a batch was only made here and nothing was reported
    // as sent.
    EXPECT_EQ(engine().pendingNames(Kind::saveRecord), QStringList{uuidString(b.id)});
}

// The first pass asks for the account, fetches, then sends, and each step starts when the one
// before has answered. The fake engine keeps the completion callbacks, so the test decides when a
// step ends and can put events in between.
TEST_F(Controller, FirstPassAndEventsFollowTheAccountAndIgnoreAnOldEngine) {
    backend->account = {AccountStatus::Kind::noAccount, "No sync server is set."};
    device.sync->start();
    ASSERT_TRUE(waitUntil([&] { return device.sync->status() == CloudSyncStatus::noAccount(); }));
    // Without an account there is nothing to search, so the restore must not stay at "checking".
    EXPECT_EQ(device.sync->restore(), CloudSyncRestore::idle());
    EXPECT_EQ(engine().fetches, 0);
    EXPECT_EQ(device.sync->accountSentence(), "No sync server is set.");
    FakeEngine& old = engine();
    // This event would normally show syncing; with no account the status stays as it is.
    device.sync->handleEvent(WillSendChanges{}, old);
    EXPECT_EQ(device.sync->status(), CloudSyncStatus::noAccount());

    device.sync->setEnabled(false);
    EXPECT_EQ(old.stops, 1);
    backend->account = {AccountStatus::Kind::available, {}};
    device.sync->setEnabled(true);
    ASSERT_EQ(backend->engines.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return engine().fetches == 1; }));
    device.sync->handleEvent(DidSendChanges{}, old); // an engine that was replaced
    EXPECT_EQ(device.sync->status(), CloudSyncStatus::syncing());
    // Called with no error, the fetch's completion moves the pass on to sending.
    engine().fetchDone.first()({});
    ASSERT_EQ(engine().sends, 1);
    device.sync->handleEvent(SentRecordZoneChanges{{}, {{Record("Project", CloudSync::recordID(uuidString(a.id))),
                                                         SyncError::of(SyncError::quotaExceeded), {}}}, {}, {}}, engine());
    EXPECT_EQ(device.sync->status(), CloudSyncStatus::failed("The sync server’s storage is full."));
    // The send itself ends without an error, but a record in it was refused. The failure stays
    // visible until a new round begins, as the will- and did-events below show.
    engine().sendDone.first()({});
    EXPECT_EQ(device.sync->status(), CloudSyncStatus::failed("The sync server’s storage is full.")) << "not overwritten";
    device.sync->handleEvent(WillFetchChanges{}, engine());
    device.sync->handleEvent(DidFetchChanges{}, engine());
    EXPECT_EQ(device.sync->status(), CloudSyncStatus::upToDate());
}

TEST_F(Controller, AccountChangesAndALostZoneQueueWhatTheServerNoLongerHas) {
    device.sync->start();
    // The first fetch comes after the restore's search, so waiting for it keeps the search from
    // changing the restore state in the middle of the checks.
    ASSERT_TRUE(waitUntil([&] { return engine().fetches == 1; }));
    FakeEngine& first = engine();
    const QString stateFile = device.root + "/CloudSyncState.json";
    device.sync->handleEvent(StateUpdate{first.state().serialization()}, first);
    ASSERT_TRUE(QFile::exists(stateFile));
    const auto queued = [&](FakeEngine& e) { return e.pendingNames(Kind::saveRecord); };

    // Signed out: everything kept; will- and did-events leave the status alone.
    device.sync->handleEvent(AccountChange{AccountChange::Kind::signOut}, first);
    device.sync->handleEvent(WillFetchChanges{}, first);
    EXPECT_EQ(device.sync->status(), CloudSyncStatus::noAccount());
    EXPECT_TRUE(QFile::exists(stateFile));
    EXPECT_TRUE(Sidecar::load(device.folder(a)).media);

    // Signed in again: the zone and every project queued, no restore.
    first.engineState = SyncEngineState();
    const CloudSyncRestore restoreBefore = device.sync->restore();
    device.sync->handleEvent(AccountChange{AccountChange::Kind::signIn}, first);
    EXPECT_EQ(device.sync->status(), CloudSyncStatus::syncing());
    EXPECT_EQ(first.state().pendingDatabaseChanges().size(), 1);
    // No media here, in contrast to the lost zone below: the sidecars still list the recordings as
    // sent, and signing in again does not question that.
    EXPECT_EQ(queued(first), (QStringList{uuidString(b.id), uuidString(a.id)}));
    EXPECT_EQ(device.sync->restore(), restoreBefore);

    // The zone deleted on the server (listed twice, beside another): one zone save, the projects, and
    // every media file again, whatever the sidecars remember.
    first.engineState = SyncEngineState();
    // The zone of this program is "Projects". Its deletion makes the sidecars' lists worthless, so
    // they are not consulted and the recordings are queued again.
    device.sync->handleEvent(FetchedDatabaseChanges{{"Other", "Projects", "Projects"}}, first);
    EXPECT_EQ(first.state().pendingDatabaseChanges().size(), 1);
    EXPECT_EQ(queued(first), (QStringList{uuidString(b.id), uuidString(a.id), media(b, "recording.mp4"),
                                          media(a, "recording.mp4")}));
    first.engineState = SyncEngineState();
    device.sync->handleEvent(FetchedDatabaseChanges{{"Other"}}, first);
    EXPECT_FALSE(first.state().hasPendingChanges());

    // Another account: the state file goes and a new engine starts afresh, with a restore.
    device.sync->handleEvent(AccountChange{AccountChange::Kind::switchAccounts}, first);
    EXPECT_FALSE(QFile::exists(stateFile));
    ASSERT_EQ(backend->engines.size(), 2);
    EXPECT_FALSE(backend->states.last().has_value());
    EXPECT_EQ(first.stops, 1);
    EXPECT_EQ(device.sync->restore(), CloudSyncRestore::checking());
    EXPECT_EQ(device.sync->status(), CloudSyncStatus::syncing());
    device.sync->handleEvent(AccountChange{AccountChange::Kind::signOut}, first); // the old engine speaks no more
    EXPECT_EQ(device.sync->status(), CloudSyncStatus::syncing());
}

// Each error code has its own answer in three places: what is queued again, what happens to the
// sidecar's system fields, and the status. The table runs one event per case from the same
// starting point.
TEST_F(Controller, FailedSavesAreAnsweredByTheirCode) {
    device.sync->start();
    FakeEngine& e = engine();
    const RecordID project = CloudSync::recordID(uuidString(a.id));
    const RecordID clip = CloudSync::recordID(media(a, "recording.mp4"));
    Record server(RecordNames::kProject, project);
    server.setChangeTag("7-server");
    Sidecar before = Sidecar::load(device.folder(a));
    // A baseline with system fields but an empty change tag, so three outcomes can be told apart:
    // "" means untouched, "7-server" means taken from the server's record, and none means cleared.
    before.systemFields = Record(RecordNames::kProject, project).encodeSystemFields();
    before.write(device.folder(a));
    const auto failure = [](const RecordID& id, SyncError::Code code, std::optional<Record> serverRecord = {}) {
        return FailedRecordSave{Record(id.recordName.startsWith("media.") ? "Media" : "Project", id), SyncError::of(code),
                                std::move(serverRecord)};
    };
    struct Case {
        const char* name;
        QList<FailedRecordSave> failures;
        QStringList requeued;
        bool zoneSaved;
        std::optional<QString> systemFieldsTag; // the sidecar's change tag after; none: cleared
        CloudSyncStatus status;
    };
    const CloudSyncStatus syncing = CloudSyncStatus::syncing();
    // When a stale save comes with the server's record, its tag is adopted, so the queued retry
    // builds on the current revision. "Gone" and "zone missing" clear the fields, so the retry is
    // a complete new record. With two failures of different kinds, the last one sets the status.
    const QList<Case> cases{
        {"transient codes", {failure(project, SyncError::networkUnavailable), failure(project, SyncError::networkFailure),
                             failure(project, SyncError::serviceUnavailable), failure(clip, SyncError::requestRateLimited),
                             failure(project, SyncError::zoneBusy)}, {}, false, "", syncing},
        {"a media file is never updated", {failure(clip, SyncError::serverRecordChanged)}, {}, false, "", syncing},
        {"stale, with the server's record", {failure(project, SyncError::serverRecordChanged, server)},
         {project.recordName}, false, "7-server", syncing},
        {"stale, without it", {failure(project, SyncError::serverRecordChanged)}, {project.recordName}, false, "", syncing},
        {"gone", {failure(project, SyncError::unknownItem), failure(clip, SyncError::unknownItem)},
         {project.recordName, clip.recordName}, false, std::nullopt, syncing},
        // Every project, the one not being saved too, goes again whole, and every media file: what the
        // sidecars remember went with the zone.
        {"zone missing", {failure(project, SyncError::zoneNotFound), failure(clip, SyncError::zoneNotFound)},
         {project.recordName, clip.recordName, uuidString(b.id), media(b, "recording.mp4")}, true, std::nullopt, syncing},
        {"full, then something else", {failure(project, SyncError::quotaExceeded), failure(clip, SyncError::permissionFailure)},
         {}, false, "", CloudSyncStatus::failed(SyncError::of(SyncError::permissionFailure).message)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e.engineState = SyncEngineState();
        // The case before may have changed queue, sidecar and status, so all three are put back.
        before.write(device.folder(a));
        device.sync->setStatus(syncing);
        device.sync->handleEvent(SentRecordZoneChanges{{}, c.failures, {}, {}}, e);
        EXPECT_EQ(e.pendingNames(Kind::saveRecord), c.requeued);
        EXPECT_EQ(!e.state().pendingDatabaseChanges().isEmpty(), c.zoneSaved);
        const Sidecar after = Sidecar::load(device.folder(a));
        EXPECT_EQ(after.media, before.media) << "the media list stays";
        if (c.systemFieldsTag)
            EXPECT_EQ(Record::fromSystemFields(*after.systemFields)->changeTag(), *c.systemFieldsTag);
        else
            EXPECT_FALSE(after.systemFields);
        EXPECT_EQ(device.sync->status(), c.status);
    }
    // Two full answers in one event notify once.
    device.sync->setStatus(syncing);
    // The spy is made after the status is reset, so that change is not counted. The second failure
    // sets the same status as the first and causes no signal.
    QSignalSpy changes(device.sync.get(), &CloudSync::statusChanged);
    device.sync->handleEvent(SentRecordZoneChanges{{}, {failure(project, SyncError::quotaExceeded),
                                                       failure(clip, SyncError::quotaExceeded)}, {}, {}}, e);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(device.sync->status(), CloudSyncStatus::failed("The sync server’s storage is full."));
}

TEST_F(Controller, StateFileMovesInOnceFromTheFolderAbove) {
    const QString older = device.top.filePath("CloudSyncState.json");
    writeFile(older, "{}");
    // Asking for the path is what moves the file: the call has a side effect and, if there is none
    // here yet, brings in the one from the folder above.
    EXPECT_EQ(device.sync->stateFilePath(), device.root + "/CloudSyncState.json");
    EXPECT_FALSE(QFile::exists(older));
    writeFile(older, "{\"older\":1}");
    // Now a file exists at the new place, so the one above is neither moved nor removed, and the
    // newer state is not overwritten.
    device.sync->stateFilePath();
    EXPECT_TRUE(QFile::exists(older)) << "the current file wins";
}

TEST_F(Controller, StartWaitsForAStore) {
    // This object is given a folder and a backend but no store. The fixture's own sync was never
    // started, so an engine in the backend could come from this one alone.
    CloudSync lone(device.root, backend);
    lone.start();
    EXPECT_EQ(lone.status(), CloudSyncStatus::off());
    EXPECT_TRUE(backend->engines.isEmpty());
}

} // namespace
