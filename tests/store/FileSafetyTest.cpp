// What the store does with project folders that are not what they seem (links to elsewhere, pipes,
// devices, documents of any size), with what an interrupted operation left, and with a disk that refuses
// to change: nothing outside the projects folder is touched, nothing hangs, and every refusal is said.

#include "Cadrion/store/FileTools.h"
#include "Cadrion/store/PendingRecordings.h"
#include "Cadrion/store/ProjectMedia.h"
#include "StoreTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/ReadOnlyFolder.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <atomic>
#include <cstring>
#include <sys/stat.h>

using namespace brisma;
using namespace brisma::test;

namespace {

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool isLink(const QString& path) {
    return QFileInfo(path).isSymLink();
}

bool isPipe(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

QStringList names(const QList<CadrionProject>& projects) {
    QStringList out;
    for (const CadrionProject& p : projects)
        out << p.name;
    return out;
}

QString systemSays(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

ThumbnailRenderer grey() {
    return [](const ThumbnailRequest& r) {
        QImage image(r.size, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    };
}

class FileSafetyTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        decoys = home.filePath("decoys");
        ASSERT_TRUE(QDir().mkpath(decoys));
    }

    // A file outside the projects folder that must stay exactly as it is.
    QString decoy(const QString& name, const QByteArray& content) {
        const QString path = decoys + u'/' + name;
        touch(path, content);
        return path;
    }
    void link(const QString& target, const QString& at) {
        QDir().mkpath(QFileInfo(at).absolutePath());
        ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
    }

    QString decoys;
};

TEST_F(FileSafetyTest, LinksInTheProjectsFolderLeadNowhereOutside) {
    // A folder elsewhere that holds a project of its own, linked in as if it were a project folder.
    const CadrionProject elsewhere = projectNamed("elsewhere", 5);
    const QString outsideFolder = decoys + "/folder";
    touch(outsideFolder + "/project.json", elsewhere.toJson().value());
    touch(outsideFolder + "/recording.mp4", "theirs");
    link(outsideFolder, projectFolder(elsewhere.id));
    // A project whose document is a link to a document elsewhere.
    const CadrionProject linkedDocument = projectNamed("linked document", 4);
    const QString outsideDocument = decoy("document.json", linkedDocument.toJson().value());
    link(outsideDocument, projectFolder(linkedDocument.id) + "/project.json");
    // A real project whose thumbnail, a clip and a subfolder are links to things elsewhere.
    CadrionProject own = projectNamed("own", 3);
    writeProject(own);
    touch(projectFolder(own.id) + "/recording.mp4", "ours");
    const QByteArray picture = [] {
        QImage image(9, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "jpg");
        return jpeg;
    }();
    const QString outsideThumbnail = decoy("thumb.jpg", picture);
    const QString outsideClip = decoy("clip.mov", "their clip");
    link(outsideThumbnail, projectFolder(own.id) + "/thumb.jpg");
    link(outsideClip, projectFolder(own.id) + "/clip-0000AAAA.mov");
    link(outsideFolder, projectFolder(own.id) + "/media");

    ProjectStore store(locations);
    store.setThumbnailRenderer(grey());
    RecordingSync sync(store);
    // Only the real project is anybody's; a linked thumbnail is not read.
    EXPECT_EQ(names(store.projects()), QStringList{"own"});
    EXPECT_TRUE(shownPicture(store, own.id).isNull());

    // Neither the linked folder nor anything in it goes when its id is deleted.
    EXPECT_TRUE(store.remove(elsewhere.id));
    EXPECT_TRUE(isLink(projectFolder(elsewhere.id)));
    // The document turned into a link after loading: a save replaces the link, never writes through it.
    QFile::remove(projectFolder(own.id) + "/project.json");
    link(outsideDocument, projectFolder(own.id) + "/project.json");
    own.name = "saved";
    ASSERT_TRUE(store.save(own));
    EXPECT_FALSE(isLink(projectFolder(own.id) + "/project.json"));
    EXPECT_EQ(CadrionProject::fromJson(contentOf(projectFolder(own.id) + "/project.json"))->name, "saved");
    // A thumbnail, drawn once for this project and once by the pass over all of them, replaces its link.
    ASSERT_TRUE(waitFor(store.refreshThumbnail(own)));
    ASSERT_TRUE(waitFor(store.regenerateThumbnailsIfNeeded()));
    EXPECT_FALSE(isLink(projectFolder(own.id) + "/thumb.jpg"));
    EXPECT_EQ(QImageReader(projectFolder(own.id) + "/thumb.jpg").size(), QSize(406, 720));
    // A copy takes no link along; unused clips go as links, not as what they point to.
    const ProjectResult copy = store.duplicate(own);
    ASSERT_TRUE(copy) << copy.failure.toStdString();
    EXPECT_EQ(QDir(projectFolder(copy.project->id))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"project.json", "recording.mp4", "thumb.jpg"}));
    ProjectMedia::removeUnusedMediaFiles(own, store.folder(own.id));
    EXPECT_FALSE(QFileInfo::exists(projectFolder(own.id) + "/clip-0000AAAA.mov"));
    // Deleting the project removes its folder and the links in it, not what they point to.
    EXPECT_TRUE(store.remove(own.id));
    EXPECT_FALSE(QFileInfo::exists(projectFolder(own.id)));

    EXPECT_EQ(contentOf(outsideDocument), linkedDocument.toJson().value());
    EXPECT_EQ(contentOf(outsideThumbnail), picture);
    EXPECT_EQ(contentOf(outsideClip), "their clip");
    EXPECT_EQ(QDir(outsideFolder).entryList(QDir::Files), (QStringList{"project.json", "recording.mp4"}));
    EXPECT_EQ(contentOf(outsideFolder + "/project.json"), elsewhere.toJson().value());
    EXPECT_EQ(contentOf(outsideFolder + "/recording.mp4"), "theirs");
}

TEST_F(FileSafetyTest, PipesAndDevicesNeitherBlockNorGrowAnything) {
    const CadrionProject piped = projectNamed("piped", 1), endless = projectNamed("endless", 2);
    const CadrionProject pipedThumb = projectNamed("piped thumbnail", 3),
                         endlessThumb = projectNamed("endless thumbnail", 4);
    QDir().mkpath(projectFolder(piped.id));
    ASSERT_EQ(::mkfifo(QFile::encodeName(projectFolder(piped.id) + "/project.json").constData(), 0644), 0);
    link("/dev/zero", projectFolder(endless.id) + "/project.json");
    writeProject(pipedThumb);
    ASSERT_EQ(::mkfifo(QFile::encodeName(projectFolder(pipedThumb.id) + "/thumb.jpg").constData(), 0644), 0);
    writeProject(endlessThumb);
    link("/dev/zero", projectFolder(endlessThumb.id) + "/thumb.jpg");
    // A document that is a folder is no document either.
    QDir().mkpath(projectsFolder() + "/folder/project.json");

    // Movies that are a pipe and a link to a device, which a drawing would open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(projectFolder(pipedThumb.id) + "/recording.mp4").constData(), 0644),
              0);
    link("/dev/zero", projectFolder(endlessThumb.id) + "/recording.mp4");

    // Stands in for the engine, which opens the project's movie and reads it.
    std::atomic<int> drawings = 0;
    ProjectStore store(locations);
    store.setThumbnailRenderer([&drawings](const ThumbnailRequest& r) {
        ++drawings;
        QFile movie(r.projectFolder + "/recording.mp4");
        if (movie.open(QIODevice::ReadOnly)) movie.read(1 << 20);
        return grey()(r);
    });
    EXPECT_EQ(names(store.projects()), (QStringList{"endless thumbnail", "piped thumbnail"}));
    // Pictures that are a pipe or a device are neither waited for nor read, when shown.
    EXPECT_TRUE(shownPicture(store, pipedThumb.id).isNull());
    EXPECT_TRUE(shownPicture(store, endlessThumb.id).isNull());
    EXPECT_EQ(store.thumbnails().size(), 0);
    EXPECT_TRUE(isPipe(projectFolder(piped.id) + "/project.json"));
    EXPECT_TRUE(isPipe(projectFolder(pipedThumb.id) + "/thumb.jpg"));
    for (const CadrionProject& p : store.projects())
        ASSERT_TRUE(waitFor(store.refreshThumbnail(p)));
    EXPECT_EQ(drawings, 0);
    EXPECT_TRUE(isPipe(projectFolder(pipedThumb.id) + "/thumb.jpg"));

    // A broadcast's list naming a pipe and a link to a device: nothing to import, and the names settle.
    const QString temp = home.filePath("tmp");
    QDir().mkpath(temp + "/Recordings");
    ASSERT_EQ(::mkfifo(QFile::encodeName(temp + "/Recordings/pipe.mp4").constData(), 0644), 0);
    link("/dev/zero", temp + "/Recordings/zero.mp4");
    link(Movies::copy(Movies::shared().portrait, decoys + "/movie.mp4"), temp + "/Recordings/linked.mp4");
    Defaults::standard().set(PendingRecordings::kKey, QStringList{"pipe.mp4", "zero.mp4", "linked.mp4"});
    auto pending = store.importPendingRecordings(temp);
    ASSERT_TRUE(waitFor(pending));
    EXPECT_FALSE(pending.result().last);
    EXPECT_TRUE(pending.result().failures.isEmpty());
    EXPECT_FALSE(Defaults::standard().stringListValue(PendingRecordings::kKey));
    EXPECT_EQ(store.projects().size(), 2);
    EXPECT_EQ(contentOf(decoys + "/movie.mp4"), contentOf(Movies::shared().portrait));
}

TEST_F(FileSafetyTest, DocumentsBeyondAnyProjectCountAsDamaged) {
    CadrionProject hugeName = projectNamed("@name@", 1), longName = projectNamed("", 2),
                   manyClips = projectNamed("many", 3);
    {
        // A name of 100 MB, written in pieces.
        const QByteArray json = hugeName.toJson().value();
        const qsizetype at = json.indexOf("@name@");
        writeDocument(uuidString(hugeName.id), json.left(at));
        QFile file(projectFolder(hugeName.id) + "/project.json");
        ASSERT_TRUE(file.open(QIODevice::Append));
        const QByteArray piece(1 << 20, 'n');
        for (int i = 0; i < 100; ++i)
            file.write(piece);
        file.write(json.mid(at + 6));
    }
    longName.name = QString(1 << 20, u'l'); // within the document's limit, far beyond a name's
    writeProject(longName);
    // A million clips, as text: far past the document's limit.
    const QByteArray clip =
        R"({"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","file":"recording.mp4","start":0,"end":1,"length":1},)";
    QByteArray document = manyClips.toJson().value();
    document.chop(1);
    document += ",\"clipList\":[" + clip.repeated(1000000);
    document.chop(1);
    document += "]}";
    writeDocument(uuidString(manyClips.id), document);
    const CadrionProject plain = projectNamed("plain", 4);
    writeProject(plain);

    ProjectStore store(locations);
    ASSERT_EQ(store.projects().size(), 2);
    EXPECT_EQ(store.projects()[0].name, "plain");
    // Names are cut as a rename cuts them, wherever they come from: a document, the sync, a file's name.
    EXPECT_EQ(store.projects()[1].name, QString(ProjectStore::kMaximumNameLength, u'l'));
    CadrionProject remote = projectNamed(QString(5000, u'r'), 5);
    store.applyRemote(remote);
    EXPECT_EQ(store.project(remote.id)->name, QString(ProjectStore::kMaximumNameLength, u'r'));
    auto imported =
        store.importRecording(MovieSource::usersOwn(Movies::shared().portrait), QString(200, u'f'));
    ASSERT_TRUE(waitFor(imported));
    ASSERT_TRUE(imported.result()) << imported.result().failure.toStdString();
    EXPECT_EQ(imported.result().project->name, QString(ProjectStore::kMaximumNameLength, u'f'));
    // A copy of a name at the limit keeps its " Copy" within it.
    const ProjectResult copy = store.duplicate(*store.project(longName.id));
    ASSERT_TRUE(copy) << copy.failure.toStdString();
    EXPECT_EQ(copy.project->name, QString(ProjectStore::kMaximumNameLength - 5, u'l') + " Copy");
    // The damaged documents stay on disk as they were.
    EXPECT_EQ(QFileInfo(projectFolder(manyClips.id) + "/project.json").size(), document.size());
}

TEST_F(FileSafetyTest, WhatAnInterruptedOperationLeftGoesAtTheNextStart) {
    const CadrionProject source = projectNamed("source", 1);
    writeProject(source);
    touch(projectFolder(source.id) + "/recording.mp4", "movie");
    // Half-made copies of the source (carrying its id), under the names this version and the one before
    // it gave them, and a folder whose removal was cut short.
    for (const QString& leftover :
         {files::stagingName(), ".copy-" + QUuid::createUuid().toString(QUuid::WithoutBraces),
          files::removalName()}) {
        writeProject(source, leftover);
        touch(projectsFolder() + u'/' + leftover + "/recording.mp4", "movie");
    }
    // Parts of interrupted writes beside the files they were to become; and look-alikes that are not.
    const QStringList parts{files::partName("project.json"), files::partName("recording.mp4"),
                            "project.json.Ab12Cd", "thumb.jpg.XyZ123", "cloud.json.000000"};
    const QStringList kept{".part-notes", ".part-" + uuidString(QUuid::createUuid()), "project.json.bak",
                           "notes.part", "clip-12345678.mov"};
    for (const QString& name : parts + kept)
        touch(projectFolder(source.id) + u'/' + name, "part");

    ProjectStore store(locations);
    RecordingSync sync(store);
    EXPECT_EQ(names(store.projects()), QStringList{"source"});
    EXPECT_EQ(QDir(projectsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{uuidString(source.id)});
    QStringList expected = kept + QStringList{"project.json", "recording.mp4"};
    expected.sort();
    EXPECT_EQ(QDir(projectFolder(source.id)).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);

    // A duplicate cut short by a full disk leaves nothing behind and nothing listed.
    {
        const FileSizeLimit full(3);
        ASSERT_TRUE(full.on());
        const ProjectResult copy = store.duplicate(source);
        EXPECT_FALSE(copy);
        EXPECT_EQ(copy.failure, "“source” could not be duplicated: " + systemSays(EFBIG) + ".");
    }
    EXPECT_EQ(names(store.projects()), QStringList{"source"});
    EXPECT_EQ(QDir(projectsFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{uuidString(source.id)});
    // One that finishes carries an id of its own from the start; deleting either leaves the other.
    const ProjectResult copy = store.duplicate(source);
    ASSERT_TRUE(copy);
    EXPECT_EQ(CadrionProject::fromJson(contentOf(projectFolder(copy.project->id) + "/project.json"))->id,
              copy.project->id);
    ASSERT_TRUE(store.remove(source.id));
    EXPECT_EQ(names(store.projects()), QStringList{"source Copy"});
    EXPECT_EQ(contentOf(projectFolder(copy.project->id) + "/recording.mp4"), "movie");
}

TEST_F(FileSafetyTest, AFolderThatRefusesChangesIsSaidAndTheListShowsTheDisk) {
    const CadrionProject trip = projectNamed("Trip", 1);
    writeProject(trip);
    touch(projectFolder(trip.id) + "/recording.mp4", "movie");
    const QByteArray document = contentOf(projectFolder(trip.id) + "/project.json");
    ProjectStore store(locations);
    RecordingSync sync(store);
    const QList<CadrionProject> loaded = store.projects();
    CadrionProject edited = loaded.first();
    edited.deviceScale = 0.5;

    {
        ReadOnlyFolder readOnly(projectFolder(trip.id));
        if (!readOnly.on()) GTEST_SKIP() << "this file system cannot make a folder read-only";
        const QString why = systemSays(readOnly.error());
        EXPECT_EQ(store.save(edited).failure, "“Trip” could not be saved: " + why + ".");
        EXPECT_EQ(store.rename(trip.id, "Beach").failure, "“Trip” could not be renamed: " + why + ".");
        EXPECT_EQ(store.projects(), loaded);
        EXPECT_EQ(contentOf(projectFolder(trip.id) + "/project.json"), document);
        // The folder's files cannot be removed: the project stays, here and in the sync.
        EXPECT_EQ(store.remove(trip.id).failure, "“Trip” could not be deleted: " + why + ".");
    }
    {
        ReadOnlyFolder readOnly(projectsFolder());
        const QString why = systemSays(readOnly.error());
        EXPECT_EQ(store.remove(trip.id).failure, "“Trip” could not be deleted: " + why + ".");
        EXPECT_EQ(store.duplicate(trip).failure, "“Trip” could not be duplicated: " + why + ".");
    }
    EXPECT_EQ(store.projects(), loaded);
    EXPECT_EQ(contentOf(projectFolder(trip.id) + "/recording.mp4"), "movie");
    EXPECT_TRUE(sync.calls.isEmpty()) << sync.calls.join(", ").toStdString();

    // A full disk refuses the rename's bytes the same way.
    {
        const FileSizeLimit full(10);
        EXPECT_EQ(store.rename(trip.id, "Beach").failure,
                  "“Trip” could not be renamed: " + systemSays(EFBIG) + ".");
    }
    // Once the disk takes changes again, each works.
    EXPECT_TRUE(store.save(edited));
    EXPECT_TRUE(store.rename(trip.id, "Beach"));
    EXPECT_TRUE(store.remove(trip.id));
    EXPECT_TRUE(store.projects().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(projectFolder(trip.id)));
}

} // namespace
