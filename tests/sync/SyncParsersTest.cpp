// The parsers of what comes from outside (server answers, archived system fields, the state file) with
// hostile cases, and the engine state's ordering rules.
#include "Cadrion/sync/CouchDocuments.h"
#include "Cadrion/sync/SyncEngineState.h"
#include "Cadrion/sync/SyncError.h"
#include "Cadrion/sync/SyncEvents.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <gtest/gtest.h>

using namespace brisma::sync;

namespace {

// Text that does not parse, or whose root is not an object, comes back as an empty object. A
// typing slip in a literal below therefore does not stop a test; the parser simply sees {}.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(SyncRecords, SystemFieldsRoundTripAndBrokenOnesGiveNothing) {
    Record r("Project", {"Projects", "ABC"});
    r.setChangeTag("3-abc");
    r.set("json", QByteArray("x"));
    // Only the type, the ID and the change tag travel in the system fields. The "json" field set
    // above must be absent after the round trip, which the empty fields() check shows.
    const auto back = Record::fromSystemFields(r.encodeSystemFields());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->recordType(), "Project");
    EXPECT_EQ(back->id(), r.id());
    EXPECT_EQ(back->changeTag(), "3-abc");
    EXPECT_TRUE(back->fields().isEmpty());
    // After the texts that hold no usable object, each case spoils one thing: version 2, an empty
    // type, a number as the name, and no tag at all.
    for (const char* broken : {"", "not json", "[]", "{}", R"({"v":2,"type":"P","zone":"Z","name":"N","tag":""})",
                               R"({"v":1,"type":"","zone":"Z","name":"N","tag":""})",
                               R"({"v":1,"type":"P","zone":"Z","name":5,"tag":""})",
                               R"({"v":1,"type":"P","zone":"Z","name":"N"})"})
        EXPECT_FALSE(Record::fromSystemFields(broken)) << broken;
}

TEST(SyncDocuments, DocumentsBecomeRecordsAndHostileOnesAreDropped) {
    // Good and bad values sit side by side, so this shows that a bad field costs only itself and
    // not the record.
    const auto r = couch::recordFromDocument("Projects", json(R"({"_id":"A","_rev":"1-x","type":"Project",
        "fields":{"s":"text","b":{"bytes":"AAH/"},"bad":{"bytes":"***"},"odd":{"bytes":"AA","x":1},"n":5},
        "_attachments":{"video":{"stub":true},"junk":3}})"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->string("s"), "text");
    // The length is given because the data starts with a zero byte; without it the expected array
    // would end there and be empty.
    EXPECT_EQ(r->bytes("b"), QByteArray("\x00\x01\xff", 3));
    // Dropped are "bad" (not base64), "odd" (a second member beside "bytes"), the plain number "n"
    // and the attachment "junk", which is no object. Attachments share one key space with the
    // fields.
    EXPECT_EQ(r->fields().keys(), (QList<QString>{"b", "s", "video"}));
    // A stub only says that the attachment exists, so the asset is there but has no local file
    // yet.
    EXPECT_FALSE(r->asset("video")->hasFile());

    // Here the document as a whole is unusable: no ID or an empty one, a design document, no
    // revision, a type that is missing or not text, or a deletion.
    for (const char* hostile : {R"({"_rev":"1-x","type":"P"})", R"({"_id":"","_rev":"1-x","type":"P"})",
                                R"({"_id":"_design/x","_rev":"1-x","type":"P"})", R"({"_id":"A","type":"P"})",
                                R"({"_id":"A","_rev":"1-x"})", R"({"_id":"A","_rev":"1-x","type":7})",
                                R"({"_id":"A","_rev":"1-x","type":"P","_deleted":true})"})
        EXPECT_FALSE(couch::recordFromDocument("Projects", json(hostile))) << hostile;
}

TEST(SyncDocuments, ChangesFeedKeepsWellFormedEntriesAndItsTokenAsItIs) {
    // Of the seven entries only A and B survive. C has no revision, the next has no ID, then comes
    // a design document, then D, whose document carries another ID, and last a bare number.
    const auto page = couch::parseChanges(json(R"({"last_seq":"12-g1AAAA","results":[
        {"id":"A","seq":"1","changes":[{"rev":"2-a"}],"doc":{"_id":"A","type":"Project"}},
        {"id":"B","changes":[{"rev":"3-b"}],"deleted":true,"doc":{"_id":"B","_deleted":true,"type":"Media"}},
        {"id":"C","changes":[]}, {"changes":[{"rev":"1-c"}]}, {"id":"_design/x","changes":[{"rev":"1-d"}]},
        {"id":"D","changes":[{"rev":"1-d"}],"doc":{"_id":"OTHER"}}, 7]})"));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->lastSequence.toString(), "12-g1AAAA");
    ASSERT_EQ(page->changes.size(), 2);
    // A's document has no _rev of its own, so the revision must come from the entry's "changes"
    // list.
    EXPECT_EQ(page->changes[0].revision, "2-a");
    EXPECT_TRUE(page->changes[1].deleted);
    // The type is read even from a deleted document, which recordFromDocument would refuse.
    EXPECT_EQ(page->changes[1].recordType, "Media");
    // A numeric sequence stays a number, just as the text one above stays text; the token is
    // handed on without being converted.
    EXPECT_EQ(couch::parseChanges(json(R"({"last_seq":5,"results":[]})"))->lastSequence.toInt(), 5);
    // A bad entry is skipped, but a page without a usable last_seq or a results array is refused
    // whole.
    for (const char* broken : {"{}", R"({"results":[]})", R"({"last_seq":{},"results":[]})", R"({"last_seq":1,"results":{}})"})
        EXPECT_FALSE(couch::parseChanges(json(broken))) << broken;
}

TEST(SyncDocuments, SaveBodyKeepsWhatTheRecordDoesNotSet) {
    // The server's current document is the base, and the record's fields are laid over it. The
    // record below never mentions "keep" or "video", so both must come through.
    const QJsonObject current = json(R"({"_id":"A","_rev":"2-x","type":"Project","fields":{"keep":"k","json":{"bytes":"AA=="}},
        "_attachments":{"video":{"stub":true,"length":3,"content_type":"video/mp4"},"thumb":{"stub":true}}})");
    Record r("Project", {"Projects", "A"});
    r.set("json", QByteArray("new"));
    r.set("thumb", QStringLiteral("now text"));
    const auto body = couch::saveBody(r, current);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->document.value("fields").toObject().value("keep").toString(), "k");
    // "bmV3" is base64 for "new": the record's bytes replaced the old value.
    EXPECT_EQ(body->document.value("fields")["json"]["bytes"].toString(), "bmV3");
    EXPECT_TRUE(body->document.value("_attachments")["video"]["stub"].toBool());
    // "thumb" was an attachment and is now text. The old attachment has to go, or one key would
    // stand for two values.
    EXPECT_FALSE(body->document.value("_attachments").toObject().contains("thumb"));
    Record missing("Project", {"Projects", "A"});
    missing.set("video", Asset("/nonexistent/file"));
    // An asset whose file is not there gives no body at all, rather than a document that lacks it.
    EXPECT_FALSE(couch::saveBody(missing, {}));
}

TEST(SyncDocuments, DatabaseNamesAreValidForCouchDB) {
    // Letters become lower case, and each character outside the permitted set becomes one
    // underscore, so "/", "Ü" and the space give three. A leading digit gets a "z" in front, and
    // the zone name follows after a hyphen.
    const std::pair<const char*, const char*> cases[] = {
        {"iCloud.com.brisma.app", "icloud_com_brisma_app-projects"},
        {"9lives/Ü x", "z9lives___x-projects"}, // a letter first; nothing outside a-z 0-9 _ $ ( ) + -
        {"a$b(c)+d-e", "a$b(c)+d-e-projects"},
    };
    for (const auto& [container, expected] : cases)
        EXPECT_EQ(couch::databaseName(container, "Projects"), expected) << container;
}

TEST(SyncErrors, ServerAnswersMapToTheCodesTheControllerKnows) {
    // onDocument says whether the request was for a single document; it changes what a 404 means.
    struct Case { int network, status; const char* reason; bool onDocument; SyncError::Code code; };
    // Network 0 is QNetworkReply::NoError, and status 0 means that no HTTP answer came. For a 404
    // on a document the reason decides between a missing item and a missing database; off a
    // document even "missing" means the zone.
    const Case cases[] = {
        {QNetworkReply::ConnectionRefusedError, 0, "", true, SyncError::networkFailure},
        {QNetworkReply::HostNotFoundError, 0, "", true, SyncError::networkUnavailable},
        {QNetworkReply::OperationCanceledError, 0, "", true, SyncError::networkFailure},
        {0, 201, "", true, SyncError::none},
        {0, 404, "missing", true, SyncError::unknownItem},
        {0, 404, "deleted", true, SyncError::unknownItem},
        {0, 404, "no_db_file", true, SyncError::zoneNotFound},
        {0, 404, "Database does not exist.", true, SyncError::zoneNotFound},
        {0, 404, "missing", false, SyncError::zoneNotFound},
        {0, 409, "conflict", true, SyncError::serverRecordChanged},
        {0, 413, "", true, SyncError::quotaExceeded},
        {0, 507, "", true, SyncError::quotaExceeded},
        {0, 429, "", true, SyncError::requestRateLimited},
        {0, 503, "", true, SyncError::serviceUnavailable},
        {0, 500, "", true, SyncError::serviceUnavailable},
        {0, 401, "", true, SyncError::notAuthenticated},
        {0, 403, "", true, SyncError::permissionFailure},
        {0, 400, "", true, SyncError::invalidArguments},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncError::classify(c.network, c.status, c.reason, c.onDocument), c.code) << c.status << " " << c.reason;
    // zoneBusy comes from none of the rows above, yet it counts as transient too.
    for (auto code : {SyncError::networkUnavailable, SyncError::networkFailure, SyncError::serviceUnavailable,
                      SyncError::requestRateLimited, SyncError::zoneBusy})
        EXPECT_TRUE(SyncError::of(code).isTransient()) << code;
    // Sending the same request again does not help here: a conflict, for one, lasts until the
    // newer revision is taken into account.
    for (auto code : {SyncError::unknownItem, SyncError::serverRecordChanged, SyncError::quotaExceeded, SyncError::zoneNotFound})
        EXPECT_FALSE(SyncError::of(code).isTransient()) << code;
}

TEST(SyncState, PendingChangesKeepTheirOrderWithoutDuplicatesAndTheLastWordCounts) {
    SyncEngineState s;
    const RecordID a{"Z", "a"}, b{"Z", "b"};
    EXPECT_TRUE(s.add({PendingRecordZoneChange::save(a), PendingRecordZoneChange::save(b)}));
    // add() tells whether the list changed, and a repeated save changes nothing.
    EXPECT_FALSE(s.add({PendingRecordZoneChange::save(a)}));
    EXPECT_TRUE(s.add({PendingRecordZoneChange::remove(a)}));
    // The removal took the place of a's save and went to the end: [save a, save b] became [save b,
    // remove a].
    EXPECT_EQ(s.pendingRecordZoneChanges(), (QList{PendingRecordZoneChange::save(b), PendingRecordZoneChange::remove(a)}));
    EXPECT_TRUE(s.add(QList{PendingDatabaseChange{PendingDatabaseChange::Kind::saveZone, "Z"}}));
    EXPECT_TRUE(s.add(QList{PendingDatabaseChange{PendingDatabaseChange::Kind::deleteZone, "Z"}}));
    // The same holds for zones: the deletion replaced the pending save of "Z".
    EXPECT_EQ(s.pendingDatabaseChanges().size(), 1);
    s.setChangeToken("Z", QJsonValue("7-abc"));
    s.setAccount("@http://h:1");
    s.setOwnRevision(a, "2-x");

    const auto back = SyncEngineState::fromSerialization(s.serialization());
    ASSERT_TRUE(back);
    // Comparing the serialized forms also covers the account and the database changes, which are
    // not read back one by one below.
    EXPECT_EQ(back->serialization(), s.serialization());
    EXPECT_EQ(back->pendingRecordZoneChanges(), s.pendingRecordZoneChanges());
    EXPECT_EQ(back->changeToken("Z").toString(), "7-abc");
    EXPECT_EQ(back->ownRevision(a), "2-x");
}

TEST(SyncState, ForeignOrBrokenSerializationsAreRefused) {
    // Unlike the changes feed, the state is refused whole for a single bad entry, be it an unknown
    // kind, an empty or absent zone, an array as token or a revision entry that is too short.
    const char* hostile[] = {
        "{}",
        R"({"version":2,"databaseChanges":[],"recordChanges":[],"zones":[],"ownRevisions":[],"account":""})",
        R"({"version":1,"databaseChanges":{},"recordChanges":[],"zones":[],"ownRevisions":[],"account":""})",
        R"({"version":1,"databaseChanges":[],"recordChanges":[{"kind":"explode","zone":"Z","name":"a"}],"zones":[],"ownRevisions":[],"account":""})",
        R"({"version":1,"databaseChanges":[],"recordChanges":[{"kind":"save","zone":"","name":"a"}],"zones":[],"ownRevisions":[],"account":""})",
        R"({"version":1,"databaseChanges":[{"kind":"saveZone"}],"recordChanges":[],"zones":[],"ownRevisions":[],"account":""})",
        R"({"version":1,"databaseChanges":[],"recordChanges":[],"zones":[{"name":"Z","token":[1]}],"ownRevisions":[],"account":""})",
        R"({"version":1,"databaseChanges":[],"recordChanges":[],"zones":[],"ownRevisions":[["a"]],"account":""})",
        R"({"version":1,"databaseChanges":[],"recordChanges":[],"zones":[],"ownRevisions":[],"account":3})",
    };
    for (const char* text : hostile) EXPECT_FALSE(SyncEngineState::fromSerialization({json(text)})) << text;
}

TEST(SyncBatches, BatchTakesChangesInOrderAndLeavesOutSavesWithoutARecord) {
    QList<PendingRecordZoneChange> changes;
    for (int i = 0; i < 20; ++i) changes.append(PendingRecordZoneChange::save({"Z", QString::number(i)}));
    // The deletion stands ahead of twenty saves, named "0" to "19".
    changes.prepend(PendingRecordZoneChange::remove({"Z", "gone"}));
    // Odd names have no record any more, so ten of the twenty saves remain, and "0" is still the
    // first.
    const auto batch = RecordZoneChangeBatch::make(changes, [](const RecordID& id) -> std::optional<Record> {
        if (id.recordName.toInt() % 2) return std::nullopt;
        return Record("P", id);
    });
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->recordIDsToDelete, (QList<RecordID>{{"Z", "gone"}}));
    EXPECT_EQ(batch->recordsToSave.size(), 10);
    EXPECT_EQ(batch->recordsToSave.first().id().recordName, "0");
    // With its only save left out the batch would be empty, so none is made.
    EXPECT_FALSE(RecordZoneChangeBatch::make({PendingRecordZoneChange::save({"Z", "1"})},
                                             [](const RecordID&) { return std::optional<Record>(); }));
}

} // namespace
