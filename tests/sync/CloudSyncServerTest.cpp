// One device uploading to the real server: the documents and attachments it leaves, field by field.
#include "Cadrion/model/Defaults.h"
#include "Cadrion/sync/CouchDocuments.h"
#include "Cadrion/sync/CouchSyncBackend.h"
#include "sync/ControllerHarness.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::sync;
using namespace brisma::sync::testing;

namespace {

// A failed GET or a body that isn't a JSON object gives an empty object here, so the field checks
// below fail by comparison and nothing crashes.
QJsonObject document(const QString& url) { return QJsonDocument::fromJson(httpGet(url)).object(); }

TEST(CloudSyncServer, OneDeviceUploadsItsProjectAndMediaFieldByField) {
    PouchServer server;
    ASSERT_TRUE(server.ready());
    // The backend below is built without an account function, unlike in Device::openOnServer, so
    // the address goes through the settings. They are shared by the whole process, hence the
    // removal at the end.
    Defaults::standard().set(SyncAccount::kServerKey, server.address());

    Device device;
    CadrionProject p = projectNamed("Trip", 100);
    p.background = "image:beach.jpg";
    // Both clips start with the default file, recording.mp4. Renaming the last one gives the
    // project two media files.
    p.clipList = QList<Clip>{p.defaultClip(), p.defaultClip()};
    p.clipList->last().file = "second.mov";
    // Written before open(), so the store finds the project on disk as it loads. No save() is
    // involved: the first upload must come from starting the controller.
    device.put(p, {"recording.mp4", "thumb.jpg", "beach.jpg", "second.mov"});
    QTemporaryDir cache;
    SyncEngine::Timing timing;
    timing.sendDelayMs = 20;
    timing.retryBaseMs = 50;
    device.open(std::make_shared<CouchSyncBackend>(cache.path(), timing));
    device.sync->start();
    // The status alone is not enough: the queue must be empty as well, and the engine must exist
    // before its state is read.
    ASSERT_TRUE(waitUntil([&] {
        return device.sync->status() == CloudSyncStatus::upToDate() && device.sync->engine() &&
               !device.sync->engine()->state().hasPendingChanges();
    }, 30000)) << int(device.sync->status().kind);

    const QString db = server.address() + "/" + couch::databaseName(SyncAccount::kDefaultContainer, "Projects");
    const QString uuid = uuidString(p.id);
    const QJsonObject project = document(db + "/" + uuid);
    EXPECT_EQ(project.value("type").toString(), "Project");
    const QJsonObject fields = project.value("fields").toObject();
    // The document carries the project's JSON as base64 text. It is compared with the store's own
    // copy, the one the controller works from.
    EXPECT_EQ(QByteArray::fromBase64(fields["json"]["bytes"].toString().toLatin1()), device.store->project(p.id)->toJson());
    EXPECT_EQ(fields.value("backgroundName").toString(), "beach.jpg");
    const QJsonObject attachments = project.value("_attachments").toObject();
    // keys() comes sorted, so the expected list is alphabetical. The exact match also shows that
    // second.mov is not attached to the project's record; it travels only as a Media record.
    EXPECT_EQ(attachments.keys(), (QStringList{"background", "thumb", "video"}));
    const std::pair<const char*, const char*> files[] = {{"video", "recording.mp4"}, {"thumb", "thumb.jpg"}, {"background", "beach.jpg"}};
    for (const auto& [attachment, file] : files)
        EXPECT_EQ(httpGet(db + "/" + uuid + "/" + attachment), fileBytes(device.folder(p) + "/" + file)) << attachment;

    // The first recording is stored twice, as the project's "video" and as a Media record of its
    // own, while the second clip has only the latter.
    for (const QString file : {"recording.mp4", "second.mov"}) {
        const QString id = RecordNames::media(p.id, file);
        // The record name is percent-encoded in the URL so that it stays one path segment.
        const QJsonObject m = document(db + "/" + QUrl::toPercentEncoding(id));
        EXPECT_EQ(m.value("type").toString(), "Media") << file.toStdString();
        EXPECT_EQ(m.value("fields")["project"].toString(), uuid);
        EXPECT_EQ(m.value("fields")["name"].toString(), file);
        EXPECT_EQ(httpGet(db + "/" + QUrl::toPercentEncoding(id) + "/file"), fileBytes(device.folder(p) + "/" + file));
    }

    const Sidecar sidecar = Sidecar::load(device.folder(p));
    EXPECT_EQ(sidecar.media, (QStringList{"recording.mp4", "second.mov"}));
    EXPECT_EQ(sidecar.uploadedBackground, QString("beach.jpg"));
    ASSERT_TRUE(sidecar.systemFields);
    // The tag kept in the sidecar must equal the revision read above. This holds because nothing
    // is sent between the upload settling and that read.
    EXPECT_EQ(Record::fromSystemFields(*sidecar.systemFields)->changeTag(), project.value("_rev").toString());
    EXPECT_TRUE(QFile::exists(device.root + "/CloudSyncState.json"));

    // A later save sends only the document and thumbnail of the same record.
    CadrionProject renamed = *device.store->project(p.id);
    renamed.name = "Trip 2";
    device.store->save(renamed);
    // Any new revision ends the wait, so the checks below read the document again rather than
    // reuse the one from before.
    ASSERT_TRUE(waitUntil([&] { return document(db + "/" + uuid).value("_rev") != project.value("_rev"); }));
    const QJsonObject after = document(db + "/" + uuid);
    EXPECT_EQ(QByteArray::fromBase64(after["fields"]["json"]["bytes"].toString().toLatin1()), renamed.toJson());
    // An equal digest means the recording is still attached with the same content after the save.
    // The key check above has already shown that the attachment exists.
    EXPECT_EQ(after["_attachments"]["video"]["digest"], attachments["video"]["digest"]);
    Defaults::standard().remove(SyncAccount::kServerKey);
}

} // namespace
