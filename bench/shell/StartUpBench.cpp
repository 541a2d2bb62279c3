// Starting the application on 2000 projects: how long until its window is first drawn, until the list of
// recordings is drawn, and until the pictures of the rows in view are drawn, and how much memory it then
// holds, next to the same figures for 20 projects in the same run. Each start is a fresh process of this
// program with its own home (offscreen), so nothing is shared between the two but the machine.
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/model/Fonts.h"
#include "Cadrion/model/Identifiers.h"
#include "Cadrion/shell/CadrionApp.h"
#include "Cadrion/shell/MacRootView.h"
#include "Cadrion/shell/MainWindow.h"
#include "Cadrion/shell/RecordingList.h"
#include "Cadrion/shell/RecordingsSidebar.h"
#include "Cadrion/store/ProjectStore.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <optional>

using namespace brisma;

namespace {

constexpr int kMany = 2000;
constexpr int kFew = 20;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// A home as the application finds it after some use: projects with their documents, thumbnails and
// recordings, the one-time thumbnail pass done, the welcome sheet seen, no sync and no update server.
void makeHome(const QString& home, int projects) {
    const QString config = home + "/.config";
    QDir().mkpath(config + "/Brisma");
    Defaults defaults(config + "/Brisma/Brisma.json");
    defaults.set("thumbnailsKeepShape", true);
    defaults.set("BrismaSkipWelcome", true);
    defaults.set("iCloudSync", false);
    defaults.set("updateSiteHost", "127.0.0.1:1");
    defaults.set("updateDownloadHost", "127.0.0.1:1");
    defaults.sync();

    QImage thumb(406, 720, QImage::Format_RGB32);
    QPainter painter(&thumb);
    painter.fillRect(thumb.rect(), QColor(40, 90, 160));
    painter.fillRect(QRect(103, 110, 200, 500), QColor(20, 20, 24));
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    thumb.save(&buffer, "jpg", 85);

    const QString folder = home + "/.local/share/Brisma/Projects";
    const double now = CadrionProject::nowReferenceSeconds();
    for (int i = 0; i < projects; ++i) {
        CadrionProject p;
        p.name = QStringLiteral("Screen Recording %1").arg(i + 1);
        p.created = now - i * 3600.0;
        p.duration = 12;
        p.trimEnd = 12;
        p.clipList = QList<Clip>{p.defaultClip()};
        const QString own = folder + u'/' + uuidString(p.id);
        QDir().mkpath(own);
        writeFile(own + "/project.json", p.toJson().value());
        writeFile(own + "/thumb.jpg", jpeg);
        writeFile(own + "/recording.mp4", QByteArray(64, '\0'));
    }
}

qint64 statusKiB(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

struct StartClock {
    qint64 origin;
    qint64 nsecsElapsed() const;
};

// Watches the window: its first paint, the list drawn with its rows, every row in view with its picture.
class StartWatch : public QObject {
public:
    StartWatch(CadrionApp& app, StartClock& clock) : app_(app), clock_(clock) {
        app.window().installEventFilter(this);
        poll_.setInterval(2);
        connect(&poll_, &QTimer::timeout, this, [this] { check(); });
        poll_.start();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && firstPaint_ < 0)
            // Noted once the paint event has been handled.
            QTimer::singleShot(0, this, [this] { firstPaint_ = clock_.nsecsElapsed(); });
        return QObject::eventFilter(watched, event);
    }

private:
    void check() {
        if (firstPaint_ < 0) return;
        ProjectStore& store = app_.store();
        RecordingList* list = app_.window().rootView()->sidebar()->list();
        if (listed_ < 0 && store.isLoaded() && !store.projects().isEmpty()) {
            list->repaint();
            listed_ = clock_.nsecsElapsed();
        }
        if (listed_ < 0) return;
        const QRect shown = list->visibleRegion().boundingRect();
        for (const CadrionProject& p : store.projects()) {
            const QRect row = list->rowRect(p.id);
            if (row.intersects(shown) && !store.thumbnails().contains(p.id)) return;
            if (row.top() > shown.bottom()) break;
        }
        list->repaint();
        pictures_ = clock_.nsecsElapsed();
        poll_.stop();
        // A moment to settle (the readers' last decodes), then what the process holds.
        QTimer::singleShot(500, this, [this] {
            std::printf("first_paint_ms=%.1f listed_ms=%.1f pictures_in_view_ms=%.1f rss_mb=%.1f peak_mb=%.1f "
                        "pictures_kept=%d\n",
                        firstPaint_ / 1e6, listed_ / 1e6, pictures_ / 1e6, statusKiB("VmRSS:") / 1024.0,
                        statusKiB("VmHWM:") / 1024.0, app_.store().thumbnails().size());
            std::fflush(stdout);
            QApplication::quit();
        });
    }

    CadrionApp& app_;
    StartClock& clock_;
    QTimer poll_;
    qint64 firstPaint_ = -1, listed_ = -1, pictures_ = -1;
};

// Nanoseconds on the system's steady clock, the same in every process.
qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 StartClock::nsecsElapsed() const {
    return steadyNs() - origin;
}

int runApplication(int argc, char** argv) {
    // Counted from the moment the parent spawned this process, so loading the program counts too.
    const qint64 spawned = qgetenv("BRISMA_BENCH_SPAWNED_MS").toLongLong() * 1000000;
    StartClock clock{spawned > 0 ? spawned : steadyNs()};
    QApplication::setOrganizationName(QStringLiteral("Brisma"));
    QApplication::setApplicationName(QStringLiteral("Brisma"));
    QApplication application(argc, argv);
    registerFonts();
    CadrionApp app;
    StartWatch watch(app, clock);
    app.window().show();
    return QApplication::exec();
}

// One start in a fresh process; its figures line, with the time from spawning it to main() added.
std::optional<QByteArray> start(const QString& home) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("BRISMA_BENCH_SPAWNED_MS", QString::number(steadyNs() / 1000000));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--start"});
    if (!child.waitForFinished(300000) || child.exitCode() != 0) return std::nullopt;
    return child.readAllStandardOutput().trimmed();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--start") == 0) return runApplication(argc, argv);

    QCoreApplication app(argc, argv);
    QTemporaryDir few, many;
    makeHome(few.path(), kFew);
    makeHome(many.path(), kMany);
    // The second start of each counts: the first warms the disk cache and the fonts for both.
    start(few.path());
    start(many.path());
    const std::optional<QByteArray> reference = start(few.path());
    const std::optional<QByteArray> measured = start(many.path());
    if (!reference || !measured) {
        std::fprintf(stderr, "the application did not start and end as expected\n");
        return 1;
    }
    std::printf("reference projects=%d %s\n", kFew, reference->constData());
    std::printf("start-up  projects=%d %s\n", kMany, measured->constData());
    return 0;
}
