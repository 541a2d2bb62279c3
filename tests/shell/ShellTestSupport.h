#pragma once

// Shared pieces of the shell tests: a real store in a temporary home, movies made with the ffmpeg
// command, an editor stand-in that hands its project back like the editor does, and waits that keep the
// event loop running.

#include "Cadrion/actions/MacActions.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/recorder/IPhoneRecorder.h"
#include "Cadrion/shell/DetailColumn.h"
#include "Cadrion/shell/EditorHandOver.h"
#include "Cadrion/shell/ImportFlow.h"
#include "Cadrion/shell/MacRootView.h"
#include "Cadrion/shell/ProjectFlows.h"
#include "Cadrion/shell/SheetPresenter.h"
#include "Cadrion/store/ProjectStore.h"
#include "Cadrion/store/SyncQueue.h"
#include "Cadrion/sync/CloudSync.h"
#include "Cadrion/updates/UpdateSettings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(", ").toStdString() << ']';
}

namespace brisma::test {

inline bool waitUntil(const std::function<bool()>& done, int ms = 60000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
    return done();
}

// Lets the event loop run for a while (timers of the code under test fire in it).
inline void spin(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline bool ffmpeg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-nostdin"} + args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Movies made once per test program: phone-shaped screens with moving test patterns.
struct Movies {
    QTemporaryDir dir;
    QString phone;    // 390 × 844, 2 s, with sound
    QString notMovie; // text with a movie's name

    static const Movies& shared() {
        static Movies m;
        return m;
    }
    // A movie of the given pattern and length under `name`, made in this program's folder.
    QString make(const QString& name, const QString& pattern, double seconds) const {
        const QString path = dir.filePath(name);
        if (QFile::exists(path)) return path;
        EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", QStringLiteral("%1=s=390x844:r=30").arg(pattern), "-f",
                            "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                            "-t", QString::number(seconds), "-c:v", "libx264", "-preset", "ultrafast",
                            "-pix_fmt", "yuv420p", "-c:a", "aac", path}));
        return path;
    }

private:
    Movies() {
        phone = make(QStringLiteral("phone.mp4"), QStringLiteral("testsrc2"), 2);
        notMovie = dir.filePath("notes.mov");
        QFile f(notMovie);
        if (f.open(QIODevice::WriteOnly)) f.write("not a movie at all");
    }
};

// Counts what the store asks of the sync: one "save" per ProjectStore::save.
class CountingSync : public SyncQueue {
public:
    explicit CountingSync(ProjectStore& store) : store_(store) { store.setSyncQueue(this); }
    ~CountingSync() override { store_.setSyncQueue(nullptr); }
    void addPendingRecordSave(const QUuid&) override {}
    void enqueueSave(const QUuid& id) override { saves.append(id); }
    void enqueueDelete(const QUuid&) override {}
    QList<QUuid> saves;

private:
    ProjectStore& store_;
};

// Draws every thumbnail as a flat picture and counts the drawings per project.
struct CountingRenderer {
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<QList<QUuid>> ids = std::make_shared<QList<QUuid>>();
    std::shared_ptr<QMutex> mutex = std::make_shared<QMutex>();
    ThumbnailRenderer function() const {
        return [count = count, ids = ids, mutex = mutex](const ThumbnailRequest& r) {
            ++*count;
            QMutexLocker lock(mutex.get());
            ids->append(r.project.id);
            QImage image(r.size, QImage::Format_RGB32);
            image.fill(QColor(40, 120, 200));
            return image;
        };
    }
    int drawingsOf(const QUuid& id) const {
        QMutexLocker lock(mutex.get());
        return static_cast<int>(ids->count(id));
    }
};

// The editor as the window sees it: it keeps its own copy of the project and hands it back through
// onDone when asked and, at once, when it goes away.
class FakeEditor : public QWidget {
public:
    FakeEditor(const CadrionProject& project, DetailColumn::HandOver onDone, QWidget* parent)
        : QWidget(parent), project(project), onDone(std::move(onDone)) {}
    ~FakeEditor() override { onDone(project); }
    void handOver() { onDone(project); }
    CadrionProject project;
    DetailColumn::HandOver onDone;
};

// A real store over a fresh temporary home, the shared state objects back at their start values, and
// the editor stand-in registered.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        for (const char* key :
             {"macImportAdviceSeen", "macWindowSized", "thumbnailsKeepShape", "iCloudSync",
              "BrismaSkipWelcome", "macWelcomedInstall", "pendingRecordings", "broadcastStartedAt"})
            Defaults::standard().remove(QString::fromLatin1(key));
        // The window refreshes the update policy when shown; here it asks a loopback port where nothing listens.
        Defaults::standard().set(UpdateSettings::kSiteHostKey, QStringLiteral("127.0.0.1:1"));
        DetailColumn::setEditorFactory(
            [](const CadrionProject& p, const QString&, const QImage&, DetailColumn::HandOver onDone,
               QWidget* parent) -> QWidget* { return new FakeEditor(p, std::move(onDone), parent); });
        MacActions& a = MacActions::shared();
        a.setImportFromFiles(false);
        a.setImportFromPhotos(false);
        a.setShowSettings(false);
        a.setShowWelcome(false);
        a.setShowAbout(false);
        a.setShowImportAdvice(false);
        a.setSidebarHidden(false);
        a.setPendingImport(std::nullopt);
        a.setSettingsPane(MacSettingsPane::general);
        CloudSync::shared().setRestore(CloudSyncRestore::idle());
        IPhoneRecorder::shared().setPresented(false);
        IPhoneRecorder::shared().setFinished(std::nullopt);
        store = std::make_unique<ProjectStore>(
            ProjectStore::Locations{home.filePath("data/Brisma"), home.filePath("Documents/Projects")});
        store->setThumbnailRenderer(renderer.function());
        // As the application does at start-up.
        IPhoneRecorder::shared().setStore(store.get());
    }
    void TearDown() override {
        root.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w)) w->deleteLater();
        QApplication::processEvents();
        IPhoneRecorder::shared().setStore(nullptr);
        store.reset();
        DetailColumn::setEditorFactory(nullptr);
    }

    MacRootView& makeRoot() {
        root = std::make_unique<MacRootView>(*store);
        root->resize(1200, 800);
        root->show();
        QApplication::processEvents();
        return *root;
    }

    // A project imported from a copy of a generated movie, under the given name.
    CadrionProject imported(const QString& name) {
        const QString copy = home.filePath(QStringLiteral("import-%1.mp4").arg(++imports_));
        EXPECT_TRUE(QFile::copy(Movies::shared().phone, copy));
        auto future = store->importRecording(MovieSource::handedOver(copy), name);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        const auto project = future.result().project;
        EXPECT_TRUE(project.has_value());
        return project.value_or(CadrionProject{});
    }

    FakeEditor* editor() const { return dynamic_cast<FakeEditor*>(root->detail()->editor()); }
    QDialog* alert() const { return root->sheets().presentedAlert(); }

    QTemporaryDir home;
    CountingRenderer renderer;
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<MacRootView> root;

private:
    int imports_ = 0;
};

} // namespace brisma::test
