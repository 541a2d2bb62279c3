/*
 * Runs ProjectStore against real folders on the disk. A test lays out project folders first and
 * then constructs the store, because loading happens in the constructor. After a call it compares
 * the list and its order, the files in the project's folder, the signals counted by SignalCount
 * and the requests noted by RecordingSync. Loading sorts the list newest first, and so does the
 * arrival of an unlisted remote project, while a local save leaves the order alone. A failed write
 * must leave both the disk and the list as they were.
 */
#include "StoreTestSupport.h"
#include "support/FileSizeLimit.h"

#include <QImage>

using namespace brisma;
using namespace brisma::test;

namespace {

// Keeps the order of the list, so one comparison checks both which projects are there and how they
// are sorted.
QStringList names(const QList<CadrionProject>& projects) {
    QStringList out;
    for (const auto& p : projects)
        out << p.name;
    return out;
}

// Counts the emissions of one signal.
struct SignalCount {
    // The connection captures this, so the counter has to stay at the same address for as long as
    // the store can emit.
    template <typename Signal> SignalCount(ProjectStore* store, Signal signal) {
        QObject::connect(store, signal, [this] { ++n; });
    }
    int count() const { return n; }
    int n = 0;
};

QImage solidImage(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the caller.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(StoreTest, LoadsNewestFirstKeepingTiesInFolderOrder) {
    // Folders are listed by name; a and b tie on their date and keep that order.
    const CadrionProject old = projectNamed("old", 100), a = projectNamed("a", 300),
                         b = projectNamed("b", 300), newest = projectNamed("newest", 400);
    // Written out of order on purpose: b comes to the disk before a, but the folder names put a
    // first. Sorting by date gives 400, 300, 300, 100, and the sort has to be stable for a to stay
    // ahead of b.
    writeProject(old, "1-old");
    writeProject(b, "3-b");
    writeProject(a, "2-a");
    writeProject(newest, "4-newest");
    // Cut-off JSON, an aspect that does not parse and a plain file among the folders are each
    // skipped without stopping the others from loading.
    writeDocument("5-broken", "{\"id\":");
    writeDocument("6-wrong-aspect", QByteArray(newest.toJson().value()).replace("9:16", "9x16"));
    touch(projectsFolder() + "/stray-file");
    ProjectStore store(locations);
    EXPECT_EQ(names(store.projects()), (QStringList{"newest", "a", "b", "old"}));
    // Undecodable folders stay on disk untouched.
    EXPECT_TRUE(QFileInfo::exists(projectsFolder() + "/5-broken/project.json"));
}

TEST_F(StoreTest, EmptyOrMissingFolderLoadsNothing) {
    ProjectStore store(locations);
    EXPECT_TRUE(store.projects().isEmpty());
    EXPECT_EQ(store.thumbnails().size(), 0);
    EXPECT_TRUE(store.downloading().isEmpty());
    // The projects folder exists once the store has been constructed, even when there is nothing
    // to load.
    EXPECT_TRUE(QFileInfo(projectsFolder()).isDir());
}

TEST_F(StoreTest, OlderDocumentsAreNormalisedInMemoryOnly) {
    CadrionProject p = projectNamed("legacy", 10);
    // The trim ends before it starts. The clip made from it keeps the start of 2 and gets an end
    // 0.1 later, at 2.1, so it is never empty or reversed.
    p.trimStart = 2;
    p.trimEnd = 1;
    p.duration = 10;
    // Zoom times become relative to the trimmed start: 5 − 2 = 3, while 1.5 − 2 would be negative
    // and is held at 0.
    p.zooms = {ZoomItem{QUuid::createUuid(), 1.5, 1, 2, 0.5, 0.5, {}, {}, {}},
               ZoomItem{QUuid::createUuid(), 5, 1, 2, 0.5, 0.5, {}, {}, {}}};
    writeProject(p);
    const QByteArray onDisk = readFile(projectFolder(p.id) + "/project.json");
    ProjectStore store(locations);
    const CadrionProject loaded = store.projects().value(0);
    ASSERT_TRUE(loaded.clipList);
    ASSERT_EQ(loaded.clipList->size(), 1);
    const Clip& clip = loaded.clipList->at(0);
    // The clip takes the project's own id, so loading the same document again gives the same clip
    // id although nothing is written back.
    EXPECT_EQ(clip.id, p.id);
    EXPECT_EQ(clip.file, "recording.mp4");
    EXPECT_EQ(clip.start, 2);
    EXPECT_DOUBLE_EQ(clip.end, 2.1);
    EXPECT_EQ(clip.length, 10);
    EXPECT_EQ(loaded.zooms[0].start, 0);
    EXPECT_EQ(loaded.zooms[1].start, 3);
    // Compares the raw bytes, so even a rewrite with equal values but other formatting would be
    // noticed.
    EXPECT_EQ(readFile(projectFolder(p.id) + "/project.json"), onDisk);
}

TEST_F(StoreTest, ThumbnailsAndMissingRecordings) {
    const CadrionProject withAll = projectNamed("complete", 2), waiting = projectNamed("waiting", 1);
    writeProject(withAll);
    writeProject(waiting);
    touch(projectFolder(withAll.id) + "/recording.mp4");
    ASSERT_TRUE(solidImage({40, 70}, Qt::red).save(projectFolder(withAll.id) + "/thumb.jpg"));
    // This project has no recording, which is what puts it in the downloading set. Its unreadable
    // thumbnail gives a null picture and must not leave an entry behind in thumbnails.
    touch(projectFolder(waiting.id) + "/thumb.jpg", "not a picture");
    ProjectStore store(locations);
    EXPECT_EQ(store.thumbnails().size(), 0) << "pictures are read when shown, not at start-up";
    EXPECT_EQ(shownPicture(store, withAll.id).size(), QSize(40, 70));
    EXPECT_TRUE(shownPicture(store, waiting.id).isNull());
    EXPECT_FALSE(store.thumbnails().contains(waiting.id));
    EXPECT_EQ(store.downloading(), (QSet<QUuid>{waiting.id}));
}

TEST_F(StoreTest, AFolderOfAnotherNameIsTheProjectsOwn) {
    // A document whose id is not its folder's name is listed; its files are those of its own folder, and
    // deleting it removes that folder only, never the folder its id names.
    const CadrionProject stray = projectNamed("stray", 5), other = projectNamed("other", 4);
    writeProject(stray, "Not A UUID");
    touch(projectsFolder() + "/Not A UUID/recording.mp4");
    QDir().mkpath(projectFolder(stray.id));
    touch(projectFolder(stray.id) + "/keep.txt"); // a folder holding no document of this id
    writeProject(other);
    ProjectStore store(locations);
    ASSERT_EQ(names(store.projects()), (QStringList{"stray", "other"}));
    EXPECT_FALSE(store.downloading().contains(stray.id));
    // The store has to remember which folder a document came from. Working the path out from the
    // id would lead to the folder with keep.txt.
    EXPECT_EQ(store.folder(stray.id), projectsFolder() + "/Not A UUID");

    // A copy, so the new name reaches the store only through save.
    CadrionProject renamed = store.projects().first();
    renamed.name = "renamed";
    store.save(renamed);
    EXPECT_TRUE(CadrionProject::fromJson(readFile(projectsFolder() + "/Not A UUID/project.json"))->name ==
                "renamed");
    EXPECT_FALSE(QFileInfo::exists(projectFolder(stray.id) + "/project.json"));

    store.remove(stray.id);
    EXPECT_FALSE(QFileInfo::exists(projectsFolder() + "/Not A UUID"));
    EXPECT_TRUE(QFileInfo::exists(projectFolder(stray.id) + "/keep.txt"));
    EXPECT_TRUE(QFileInfo::exists(projectFolder(other.id) + "/project.json"));
}

TEST_F(StoreTest, SaveInsertsFirstReplacesInPlaceAndRequestsUpload) {
    const CadrionProject a = projectNamed("a", 300), b = projectNamed("b", 200);
    writeProject(a);
    writeProject(b);
    ProjectStore store(locations);
    RecordingSync sync(store);
    SignalCount changed(&store, &ProjectStore::projectsChanged);

    CadrionProject older = projectNamed("older", 1);
    QDir().mkpath(projectFolder(older.id));
    // Its date is the oldest of the three, yet it goes to the front: a project that is new to the
    // list is inserted first whatever its date.
    store.save(older);
    EXPECT_EQ(names(store.projects()), (QStringList{"older", "a", "b"}));
    EXPECT_EQ(CadrionProject::fromJson(readFile(projectFolder(older.id) + "/project.json")), older);
    store.save(older); // an equal write: still first, no notification
    EXPECT_EQ(names(store.projects()), (QStringList{"older", "a", "b"}));
    EXPECT_EQ(changed.count(), 1);

    CadrionProject b2 = b;
    b2.name = "b2";
    b2.created = 1000; // kept where it stands, no sorting on save
    store.save(b2);
    EXPECT_EQ(names(store.projects()), (QStringList{"older", "a", "b2"}));
    EXPECT_EQ(changed.count(), 2);
    const QString o = uuidString(older.id), bs = uuidString(b.id);
    // Three saves give three pairs, each with the record before the save. The equal write is among
    // them: it emits no signal but still asks for an upload.
    EXPECT_EQ(sync.calls, (QStringList{"record:" + o, "save:" + o, "record:" + o, "save:" + o, "record:" + bs,
                                       "save:" + bs}));
}

TEST_F(StoreTest, AFailedWriteLeavesTheOldDocumentWhole) {
    CadrionProject p = projectNamed("before", 1);
    writeProject(p);
    const QByteArray before = readFile(projectFolder(p.id) + "/project.json");
    ProjectStore store(locations);
    RecordingSync sync(store);

    // A number that cannot be written: nothing is written, and the list keeps what is on the disk.
    CadrionProject unwritable = p;
    // JSON has no way to write infinity, so the document cannot be produced and the save fails
    // before any file is touched.
    unwritable.deviceScale = std::numeric_limits<double>::infinity();
    EXPECT_EQ(store.save(unwritable).failure,
              "“before” could not be saved: it holds a value that cannot be written.");
    EXPECT_EQ(readFile(projectFolder(p.id) + "/project.json"), before);
    EXPECT_EQ(store.projects().first().deviceScale, p.deviceScale);

    // The disk refuses the bytes part way: the file size limit stands in for a full disk.
    CadrionProject longer = p;
    // The name grows from 6 to 400 characters, which makes the document 394 bytes longer. That is
    // well past the 10 spare bytes allowed below, so the write has to fail part way.
    longer.name = QString(400, u'x');
    // Declared outside the block so that the outcome can be checked after the limit has gone out
    // of scope.
    StoreOutcome full;
    {
        const FileSizeLimit limit(rlim_t(before.size() + 10));
        ASSERT_TRUE(limit.on());
        full = store.save(longer);
    }
    EXPECT_EQ(full.failure, "“" + longer.name + "” could not be saved: File too large.");
    EXPECT_EQ(readFile(projectFolder(p.id) + "/project.json"), before);
    EXPECT_EQ(store.projects().first().name, "before");
    // Hidden files are included, so a half-written temporary file left next to the document would
    // be found.
    EXPECT_EQ(QDir(projectFolder(p.id)).entryList(QDir::Files | QDir::Hidden), (QStringList{"project.json"}));
    EXPECT_TRUE(sync.calls.isEmpty()); // nothing changed, so nothing is uploaded
}

TEST_F(StoreTest, Rename) {
    const CadrionProject p = projectNamed("Trip", 1);
    writeProject(p);
    ProjectStore store(locations);
    // 80 characters as the user sees them: flags, an accented letter made of two code points, plain text.
    const QString flag = QString::fromUtf8("🇫🇷"), accented = QString::fromUtf8("e\u0301");
    QString eighty;
    // Each round adds four visible characters (flag, accented e, a, b) but eight UTF-16 units, so
    // 20 rounds make 80 characters. The name is cut to 60, which is 15 rounds or 120 units.
    // Counting units instead would stop in the middle of the eighth round.
    for (int i = 0; i < 20; ++i)
        eighty += flag + accented + "ab";
    QString sixty;
    for (int i = 0; i < 15; ++i)
        sixty += flag + accented + "ab";
    // The cases share one store, so their order matters. The blank names come first and expect
    // "Trip" because a name that is empty after trimming leaves the current one alone; after
    // "Beach day" they would have to expect that instead.
    const std::pair<QString, QString> cases[] = {
        {"  \n\t ", "Trip"},
        {"", "Trip"},
        {" \n Beach day \t", "Beach day"},
        {eighty, sixty},
    };
    for (const auto& [input, expected] : cases) {
        store.rename(p.id, input);
        EXPECT_EQ(store.projects().first().name, expected) << input.toStdString();
    }
    // Only the last case is left on the disk, which shows that the shortened name is also the one
    // written.
    EXPECT_EQ(CadrionProject::fromJson(readFile(projectFolder(p.id) + "/project.json"))->name, sixty);
    store.rename(QUuid::createUuid(), "nobody"); // not listed: nothing happens
    EXPECT_EQ(store.projects().size(), 1);
}

TEST_F(StoreTest, DuplicateCopiesTheFolderButNotTheSyncSidecar) {
    CadrionProject p = projectNamed("Trip", 1);
    p.coverVideo = QStringLiteral("cover-AAAA0000.mov");
    writeProject(p);
    // Each file holds its own name as content, so a copied file can be told from an empty or
    // mixed-up one.
    for (const char* name : {"recording.mp4", "clip-12345678.mov", "cover-AAAA0000.mov", "background-1.jpg"})
        touch(projectFolder(p.id) + u'/' + name, name);
    touch(projectFolder(p.id) + "/cloud.json", "{\"media\":[\"recording.mp4\"]}");
    ASSERT_TRUE(solidImage({9, 16}, Qt::blue).save(projectFolder(p.id) + "/thumb.jpg"));
    // A later date puts this project ahead of the source, so the copy coming first below is not
    // just the source's old place.
    writeProject(projectNamed("newer", 50));
    ProjectStore store(locations);
    RecordingSync sync(store);

    const auto copy = store.duplicate(store.project(p.id).value()).project;
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->id, p.id);
    EXPECT_EQ(copy->name, "Trip Copy");
    EXPECT_GT(copy->created, p.created);
    // The copied files keep their names, so the references inside the document stay valid without
    // being rewritten.
    EXPECT_EQ(copy->coverVideo, p.coverVideo);
    EXPECT_EQ(store.projects().first().id, copy->id);
    EXPECT_EQ(shownPicture(store, copy->id), shownPicture(store, p.id));
    const QDir copied(projectFolder(copy->id));
    EXPECT_EQ(copied.entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"background-1.jpg", "clip-12345678.mov", "cover-AAAA0000.mov", "project.json",
                           "recording.mp4", "thumb.jpg"}));
    EXPECT_EQ(readFile(copied.filePath("clip-12345678.mov")), "clip-12345678.mov");
    // The copy's document must hold the new id, name and date, not the bytes of the source's
    // project.json.
    EXPECT_EQ(CadrionProject::fromJson(readFile(copied.filePath("project.json"))), copy);
    EXPECT_TRUE(QFileInfo::exists(projectFolder(p.id) + "/cloud.json")); // the source keeps its own
    EXPECT_TRUE(sync.calls.contains("save:" + uuidString(copy->id)));

    const auto again = store.duplicate(*copy).project;
    ASSERT_TRUE(again);
    // The suffix is simply added again; an existing "Copy" is neither recognised nor numbered.
    EXPECT_EQ(again->name, "Trip Copy Copy");

    // A source without a folder: nothing happens.
    const CadrionProject ghost = projectNamed("ghost", 1);
    const auto before = store.projects();
    const ProjectResult none = store.duplicate(ghost);
    EXPECT_FALSE(none);
    EXPECT_EQ(none.failure, "“ghost” could not be duplicated: No such file or directory.");
    EXPECT_EQ(store.projects(), before);
}

TEST_F(StoreTest, DeleteAsksTheSyncWhileTheFolderIsStillThere) {
    const CadrionProject p = projectNamed("gone", 1), kept = projectNamed("kept", 2);
    writeProject(p);
    writeProject(kept);
    touch(projectFolder(p.id) + "/cloud.json", "{}");
    ASSERT_TRUE(solidImage({9, 16}, Qt::blue).save(projectFolder(p.id) + "/thumb.jpg"));
    ProjectStore store(locations);
    RecordingSync sync(store);
    // Showing the picture first fills the thumbnail cache. Otherwise the check after the removal
    // would pass without anything having been dropped.
    ASSERT_FALSE(shownPicture(store, p.id).isNull());

    store.remove(p.id);
    // The "+sidecar" mark shows that cloud.json was still there when the sync was asked, so the
    // request has to come before the folder is deleted. The unlisted project below has no such
    // file, and its entry has no mark.
    EXPECT_EQ(sync.calls, (QStringList{"delete:" + uuidString(p.id) + "+sidecar"}));
    EXPECT_FALSE(QFileInfo::exists(projectFolder(p.id)));
    EXPECT_EQ(names(store.projects()), (QStringList{"kept"}));
    EXPECT_FALSE(store.thumbnails().contains(p.id));

    // An id that is not listed still asks the sync and tries its folder.
    const QUuid unlisted = QUuid::createUuid();
    touch(projectFolder(unlisted) + "/leftover");
    store.remove(unlisted);
    EXPECT_EQ(sync.calls.last(), "delete:" + uuidString(unlisted));
    EXPECT_FALSE(QFileInfo::exists(projectFolder(unlisted)));
}

TEST_F(StoreTest, RemoteChanges) {
    const CadrionProject a = projectNamed("a", 300), b = projectNamed("b", 200);
    writeProject(a);
    writeProject(b);
    ProjectStore store(locations);
    RecordingSync sync(store);

    CadrionProject b2 = b;
    b2.created = 999; // listed: replaced where it stands, no sorting
    b2.name = "b2";
    store.applyRemote(b2);
    EXPECT_EQ(names(store.projects()), (QStringList{"a", "b2"}));

    // A project not yet listed makes the list sort itself. The dates are then 999, 300 and 250, so
    // b2 now moves ahead of a, although its own update had left it in second place.
    CadrionProject arrived = projectNamed("arrived", 250);
    arrived.trimStart = 1; // normalised like a loaded document
    // The same shift as on loading: a zoom at 3 with the trim starting at 1 ends up at 2.
    arrived.zooms = {ZoomItem{QUuid::createUuid(), 3, 1, 2, 0.5, 0.5, {}, {}, {}}};
    ASSERT_TRUE(QDir().mkpath(projectFolder(arrived.id)));
    ASSERT_TRUE(solidImage({9, 16}, Qt::green).save(projectFolder(arrived.id) + "/thumb.jpg"));
    store.applyRemote(arrived);
    EXPECT_EQ(names(store.projects()), (QStringList{"b2", "a", "arrived"}));
    EXPECT_TRUE(store.project(arrived.id)->clipList);
    EXPECT_EQ(store.project(arrived.id)->zooms[0].start, 2);
    EXPECT_FALSE(shownPicture(store, arrived.id).isNull());
    EXPECT_FALSE(QFileInfo::exists(projectFolder(arrived.id) + "/project.json")); // nothing written

    store.applyRemoteDeletion(a.id);
    EXPECT_EQ(names(store.projects()), (QStringList{"b2", "arrived"}));
    EXPECT_FALSE(QFileInfo::exists(projectFolder(a.id)));
    EXPECT_TRUE(sync.calls.isEmpty()); // nothing goes back to the sync
}

TEST_F(StoreTest, ChangeSignalsOnlyForChanges) {
    ProjectStore store(locations);
    SignalCount downloading(&store, &ProjectStore::downloadingChanged);
    SignalCount arrivals(&store, &ProjectStore::mediaArrivalsChanged);
    const QUuid id = QUuid::createUuid();
    // Adding an id twice and then setting the same set changes the set once, so one signal is
    // expected. The two removals likewise add only one more.
    store.addDownloading(id);
    store.addDownloading(id);
    store.setDownloading({id});
    EXPECT_EQ(downloading.count(), 1);
    store.removeDownloading(id);
    store.removeDownloading(id);
    EXPECT_EQ(downloading.count(), 2);

    // An arrival for a project the store does not list still counts.
    store.mediaArrived(id);
    store.mediaArrived(id);
    EXPECT_EQ(store.mediaArrivals().value(id), 2);
    EXPECT_EQ(arrivals.count(), 2);
}

TEST_F(StoreTest, OlderProjectsMoveOnce) {
    const QString legacy = locations.legacyProjects;
    const CadrionProject movable = projectNamed("movable", 1), clash = projectNamed("clash", 2);
    auto writeLegacy = [&](const CadrionProject& p, const QString& folder) {
        touch(legacy + u'/' + folder + "/project.json", p.toJson().value());
    };
    writeLegacy(movable, uuidString(movable.id).toLower()); // either letter case
    touch(legacy + u'/' + uuidString(movable.id).toLower() + "/recording.mp4", "movie");
    touch(legacy + u'/' + uuidString(QUuid::createUuid()) + "/notes.txt"); // no document: stays
    touch(legacy + "/readme.txt");                                         // a plain file: stays
    writeLegacy(clash, uuidString(clash.id));
    // This content is not a project document, so the clashing project appears nowhere in the list,
    // and its older copy must stay where it was.
    touch(projectFolder(clash.id) + "/project.json", "already here"); // the target exists: not overwritten

    {
        ProjectStore store(locations);
        EXPECT_EQ(names(store.projects()), (QStringList{"movable"}));
        EXPECT_EQ(store.folder(movable.id), projectFolder(movable.id));
    }
    EXPECT_EQ(readFile(projectFolder(movable.id) + "/recording.mp4"), "movie"); // under its canonical name
    EXPECT_FALSE(QFileInfo::exists(legacy + u'/' + uuidString(movable.id).toLower()));
    EXPECT_TRUE(QFileInfo::exists(legacy + u'/' + uuidString(clash.id) + "/project.json"));
    EXPECT_EQ(readFile(projectFolder(clash.id) + "/project.json"), "already here");
    EXPECT_TRUE(QFileInfo::exists(legacy + "/readme.txt"));

    // Once the older folder holds nothing visible it is removed.
    QDir(legacy).removeRecursively();
    writeLegacy(projectNamed("last", 3), uuidString(QUuid::createUuid()));
    // A hidden file does not count as content, so it must not keep the emptied folder from being
    // removed.
    touch(legacy + "/.DS_Store");
    ProjectStore store(locations);
    EXPECT_FALSE(QFileInfo::exists(legacy));
    // The two are "movable" from the first round and "last" from this one.
    EXPECT_EQ(store.projects().size(), 2);
}

TEST_F(StoreTest, EntriesOfTheListCanBeHandedBack) {
    // Each of these replaces the list the argument lives in.
    const CadrionProject a = projectNamed("a", 2), b = projectNamed("b", 1);
    writeProject(a);
    writeProject(b);
    ProjectStore store(locations);
    // The list goes from a, b to "b Copy", a, b with the duplicate. The copy is renamed and
    // removed, which leaves a, b. The remote update then replaces a with itself, and the remote
    // deletion takes it away, so only b remains. An argument read after its list was replaced
    // would show up as a wrong name or a wrong entry gone.
    store.save(store.projects().first());
    EXPECT_EQ(CadrionProject::fromJson(readFile(projectFolder(a.id) + "/project.json"))->name, "a");
    const auto copy = store.duplicate(store.projects().last()).project;
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "b Copy");
    store.rename(store.projects().first().id, "renamed");
    store.remove(store.projects().first().id);
    store.applyRemote(store.projects().first());
    store.applyRemoteDeletion(store.projects().first().id);
    EXPECT_EQ(names(store.projects()), (QStringList{"b"}));
}
