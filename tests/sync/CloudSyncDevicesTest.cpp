// Two devices, each a controller with its own store, folders and state file, over one real server: what
// one does arrives on the other, and edits made apart end equal.
#include "sync/ControllerHarness.h"
#include "sync/FaultProxy.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::sync;
using namespace brisma::sync::testing;

namespace {

QByteArray noise(int size, quint32 seed) {
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(out.data()), size / 4);
    return out;
}

// Every file of a project folder but the sidecar (whose change tags are each device's own), by name.
QMap<QString, QByteArray> folderFiles(const QString& folder) {
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name != Sidecar::kFileName) out.insert(name, fileBytes(folder + "/" + name));
    return out;
}

// A new project on the device as an import leaves it: its files in its folder, then saved.
CadrionProject addProject(Device& device, const QString& name, double created, quint32 seed) {
    CadrionProject p = projectNamed(name, created);
    p.clipList = QList<Clip>{p.defaultClip()};
    writeFile(device.folder(p) + "/recording.mp4", noise(300 * 1024, seed));
    writeFile(device.folder(p) + "/thumb.jpg", noise(4 * 1024, seed + 1));
    device.store->save(p);
    return p;
}

class TwoDevices : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ready());
        proxyA = std::make_unique<FaultProxy>(server.port());
        proxyB = std::make_unique<FaultProxy>(server.port());
        a.openOnServer(proxyA->address());
        b.openOnServer(proxyB->address());
        a.sync->start();
        b.sync->start();
        ASSERT_TRUE(waitUntil([&] { return a.settled() && b.settled(); }, 30000));
    }
    // B holds what A holds of the project: every file byte for byte, the same value in the store.
    bool arrivedOnB(const CadrionProject& p) const {
        return b.store->project(p.id) == a.store->project(p.id) && folderFiles(b.folder(p)) == folderFiles(a.folder(p));
    }

    PouchServer server;
    std::unique_ptr<FaultProxy> proxyA, proxyB;
    Device a, b;
};

TEST_F(TwoDevices, ProjectsEditsMediaAndDeletionsCross) {
    const CadrionProject p = addProject(a, "Trip", 100, 7);
    ASSERT_TRUE(waitUntil([&] { return arrivedOnB(p); }, 30000));
    EXPECT_EQ(fileBytes(b.folder(p) + "/project.json"), fileBytes(a.folder(p) + "/project.json"));
    EXPECT_FALSE(b.store->downloading().contains(p.id));
    const Sidecar sidecar = Sidecar::load(b.folder(p));
    EXPECT_TRUE(sidecar.systemFields.has_value());
    EXPECT_EQ(sidecar.media, QStringList{"recording.mp4"});
    const QDateTime recordingWritten = QFileInfo(b.folder(p) + "/recording.mp4").lastModified();

    // An edit replaces B's document and keeps its recording.
    CadrionProject edited = *a.store->project(p.id);
    edited.name = "Trip to the sea";
    edited.zooms.append(ZoomItem{});
    a.store->save(edited);
    ASSERT_TRUE(waitUntil([&] { return b.store->project(p.id) == edited; }, 30000));
    EXPECT_EQ(fileBytes(b.folder(p) + "/project.json"), fileBytes(a.folder(p) + "/project.json"));
    EXPECT_EQ(QFileInfo(b.folder(p) + "/recording.mp4").lastModified(), recordingWritten);

    // A clip added arrives as media; removed again, it goes on B too.
    CadrionProject withClip = edited;
    withClip.clipList = QList<Clip>{edited.clips().first(), edited.clips().first()};
    withClip.clipList->last().file = "second.mov";
    writeFile(a.folder(p) + "/second.mov", noise(64 * 1024, 11));
    a.store->save(withClip);
    ASSERT_TRUE(waitUntil([&] { return arrivedOnB(p); }, 30000));
    EXPECT_EQ(Sidecar::load(b.folder(p)).media, (QStringList{"recording.mp4", "second.mov"}));

    CadrionProject withoutClip = withClip;
    withoutClip.clipList->removeLast();
    a.store->save(withoutClip);
    QFile::remove(a.folder(p) + "/second.mov"); // as the editor's clean-up does
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(b.folder(p) + "/second.mov"); }, 30000));
    EXPECT_EQ(b.store->project(p.id), withoutClip);
    EXPECT_EQ(Sidecar::load(b.folder(p)).media, QStringList{"recording.mp4"});

    // A project deleted on A disappears from B, folder and all.
    a.store->remove(p.id);
    ASSERT_TRUE(waitUntil([&] { return !b.store->project(p.id); }, 30000));
    EXPECT_FALSE(QFileInfo::exists(b.folder(p)));
    EXPECT_TRUE(waitUntil([&] { return a.settled() && b.settled(); }, 30000));
}

TEST_F(TwoDevices, EditsMadeApartEndEqualWhicheverComesBackFirst) {
    struct Case {
        const char* name;
        bool bFirst; // B's edit reaches the server first (B sends first), or B finds A's waiting (B fetches first)
    };
    for (const Case c : {Case{"B sends first", true}, Case{"B fetches first", false}}) {
        SCOPED_TRACE(c.name);
        const CadrionProject p = addProject(a, QString("Apart ") + c.name, 100, c.bFirst ? 21 : 31);
        ASSERT_TRUE(waitUntil([&] { return arrivedOnB(p); }, 30000));
        ASSERT_TRUE(waitUntil([&] { return a.settled() && b.settled(); }, 30000));

        proxyA->down();
        proxyB->down();
        CadrionProject onA = *a.store->project(p.id), onB = *b.store->project(p.id);
        onA.name = "Edited on A";
        onB.name = "Edited on B";
        onB.zooms.append(ZoomItem{});
        a.store->save(onA);
        b.store->save(onB);
        FaultProxy& first = c.bFirst ? *proxyB : *proxyA;
        Device& firstDevice = c.bFirst ? b : a;
        first.up();
        ASSERT_TRUE(waitUntil([&] { return firstDevice.settled(); }, 30000));
        (c.bFirst ? *proxyA : *proxyB).up();

        ASSERT_TRUE(waitUntil([&] {
            return a.settled() && b.settled() && a.store->project(p.id) == b.store->project(p.id) &&
                   folderFiles(a.folder(p)) == folderFiles(b.folder(p));
        }, 40000)) << a.store->project(p.id)->name.toStdString() << " / " << b.store->project(p.id)->name.toStdString();
        const QString name = a.store->project(p.id)->name;
        EXPECT_TRUE(name == "Edited on A" || name == "Edited on B") << name.toStdString();
        EXPECT_EQ(fileBytes(a.folder(p) + "/project.json"), fileBytes(b.folder(p) + "/project.json"));
    }
}

} // namespace
