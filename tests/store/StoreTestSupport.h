#pragma once

// Shared pieces of the store tests: a store in a temporary folder, tiny movies made with the ffmpeg
// command, a recording stand-in for the sync, and a wait for futures that keeps the event loop running.

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/model/Identifiers.h"
#include "Cadrion/store/ProjectStore.h"
#include "Cadrion/store/SyncQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failure messages for Qt's text types.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(", ").toStdString() << ']';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << '"' << b.left(200).toStdString() << '"';
}

namespace brisma::test {

// Runs the event loop until the future is done (continuations of the store run on this thread).
template <typename F> bool waitFor(const F& future) {
    QDeadlineTimer deadline(120000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return future.isFinished();
}

inline bool ffmpeg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-nostdin"} + args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Movies made once per test program, copied for each test that hands one over.
struct Movies {
    QTemporaryDir dir;
    QString portrait;  // 236 × 512, 1 s: the shape of a phone screen
    QString landscape; // 320 × 180, 1 s
    QString soundOnly; // AAC, 1 s
    QString empty;     // no stream at all
    QString tiny;      // 0.08 s
    QString turned;    // coded 512 × 236, shown 236 × 512: a phone recording turned upright by its track
    QString truncated; // the portrait movie cut short, as a crash leaves a recording: no index

    static const Movies& shared() {
        static Movies m;
        return m;
    }

    // A copy at `path`, as a caller hands the store a temporary copy.
    static QString copy(const QString& source, const QString& path) {
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(source, path)) << path.toStdString();
        return path;
    }

private:
    Movies() {
        auto video = [&](const QString& name, const char* size, const char* seconds) {
            const QString path = dir.filePath(name);
            EXPECT_TRUE(
                ffmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=%1:r=25:d=%2").arg(size, seconds),
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path}));
            return path;
        };
        portrait = video("portrait.mp4", "236x512", "1");
        landscape = video("landscape.mp4", "320x180", "1");
        tiny = video("tiny.mp4", "64x64", "0.08");
        soundOnly = dir.filePath("sound.m4a");
        EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac", soundOnly}));
        const QString coded = video("coded-landscape.mp4", "512x236", "1");
        turned = dir.filePath("turned.mp4");
        EXPECT_TRUE(ffmpeg({"-i", coded, "-c", "copy", "-metadata:s:v:0", "rotate=90", turned}));
        truncated = dir.filePath("truncated.mp4");
        QFile whole(portrait), cut(truncated);
        EXPECT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
        cut.write(whole.read(whole.size() / 2));
        empty = dir.filePath("empty.mp4");
        EXPECT_TRUE(ffmpeg(
            {"-f", "lavfi", "-i", "color=c=blue:s=64x64:r=10", "-frames:v", "0", "-c:v", "libx264", empty}));
    }
};

// Stands in for the sync: notes every request and what the project folder held at that moment.
class RecordingSync : public SyncQueue {
public:
    explicit RecordingSync(ProjectStore& store) : store_(store), projects_(store.projectsFolder()) {
        store.setSyncQueue(this);
    }
    ~RecordingSync() override { store_.setSyncQueue(nullptr); }

    void addPendingRecordSave(const QUuid& id) override { calls << "record:" + uuidString(id); }
    void enqueueSave(const QUuid& id) override { calls << "save:" + uuidString(id); }
    void enqueueDelete(const QUuid& id) override {
        const QString sidecar = projects_ + u'/' + uuidString(id) + QStringLiteral("/cloud.json");
        calls << "delete:" + uuidString(id) + (QFileInfo::exists(sidecar) ? "+sidecar" : "");
    }

    QStringList calls;

private:
    ProjectStore& store_;
    QString projects_;
};

// A project's picture as a row on screen gets it: asked for, then read off the GUI thread; null when its
// file holds none.
inline QImage shownPicture(ProjectStore& store, const QUuid& id) {
    ThumbnailCache& cache = store.thumbnails();
    cache.picture(id);
    QDeadlineTimer deadline(10000);
    while (!cache.contains(id) && cache.isReading(id) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return cache.cached(id);
}

// A store over a fresh temporary home: "Brisma" for the store, "Documents/Projects" for older projects.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        Defaults::useLocation(home.filePath("config"));
        locations.root = home.filePath("data/Brisma");
        locations.legacyProjects = home.filePath("Documents/Projects");
    }

    QString projectsFolder() const { return locations.root + QStringLiteral("/Projects"); }
    QString projectFolder(const QUuid& id) const { return projectsFolder() + u'/' + uuidString(id); }

    // Writes a document into Projects/<folder>/project.json as it would be found on disk.
    void writeDocument(const QString& folder, const QByteArray& json) {
        QDir().mkpath(projectsFolder() + u'/' + folder);
        QFile f(projectsFolder() + u'/' + folder + QStringLiteral("/project.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    void writeProject(const CadrionProject& p, const QString& folder = QString()) {
        writeDocument(folder.isEmpty() ? uuidString(p.id) : folder, p.toJson().value());
    }
    static void touch(const QString& path, const QByteArray& content = "x") {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir home;
    ProjectStore::Locations locations;
};

inline CadrionProject projectNamed(const QString& name, double created) {
    CadrionProject p;
    p.name = name;
    p.created = created;
    p.duration = 4;
    p.trimEnd = 4;
    return p;
}

} // namespace brisma::test
