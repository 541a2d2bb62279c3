/*
 * Checks how RecordingMonitor turns broadcast notifications into imported projects. A notification
 * reaches DarwinNotifications, over D-Bus or through a direct call to fire, and its handlers make
 * the monitor read pendingRecordings from the defaults, import those files from the Recordings
 * folder into the store and emit importsFinished with the failures. Imported and missing names
 * leave the list, while failed ones stay. A monitor that is to import needs both its temporary
 * folder and its store set before the notification arrives. Tests that need real signals start a
 * private bus, and the others use a connection that leads nowhere.
 */
#include "Cadrion/shell/DarwinNotifications.h"
#include "Cadrion/shell/RecordingMonitor.h"
#include "ShellTestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTimeZone>
#include <atomic>

using namespace brisma;
using namespace brisma::test;

namespace {

// A private session bus for one test, stopped with it.
class PrivateBus {
public:
    // Runs the daemon in the foreground, so that QProcess owns it and can stop it, and has it
    // print its address on standard output.
    PrivateBus() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        // Leaving early keeps the address empty, which is what isRunning reports as not running.
        if (!daemon_.waitForStarted(10000)) return;
        QByteArray line;
        QDeadlineTimer deadline(10000);
        // The address may arrive in pieces, so output is gathered until a newline ends it, in
        // waits of 200 ms and for ten seconds at most.
        while (!line.contains('\n') && !deadline.hasExpired()) {
            daemon_.waitForReadyRead(200);
            line += daemon_.readAllStandardOutput();
        }
        address_ = QString::fromUtf8(line).trimmed();
    }
    // Qt keeps named connections in a process-wide table until they are closed by name, so they
    // are closed here, while the daemon still runs.
    ~PrivateBus() {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    bool isRunning() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }
    // Each name must be new to the process, because Qt hands back the existing connection for a
    // name it already knows.
    QDBusConnection connection(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

// The screen-broadcast producer, a process of its own: it rewrites the user defaults file whole (written
// aside and moved into place) with the names it lists, and, when given a bus, posts the end of the
// broadcast there.
void produce(const QStringList& pending, const QString& busAddress = QString()) {
    // Names are quoted but not escaped, so callers pass plain file names without quotes or
    // backslashes. Two names give {"pendingRecordings": ["one.mov", "two.mov"]}.
    QStringList quoted;
    for (const QString& name : pending)
        quoted << u'"' + name + u'"';
    const QString json = QStringLiteral("{\"pendingRecordings\": [%1]}\n").arg(quoted.join(", "));
    QProcess producer;
    // The word "producer" fills $0, so the file name, the text and the bus address become $1 to
    // $3. The steps are chained with &&, so the signal is sent only once the new file is in place.
    // The move stays within one folder, so a reader finds either the old file or the new one
    // whole. An empty address skips the signal and still exits with 0.
    producer.start("sh", {"-c",
                          "mkdir -p \"$(dirname \"$1\")\" && printf '%s' \"$2\" > \"$1.producer\" && mv "
                          "\"$1.producer\" \"$1\" && "
                          "{ [ -z \"$3\" ] || dbus-send --bus=\"$3\" --type=signal / "
                          "com.brisma.app.broadcast.finished; }",
                          "producer", Defaults::standard().fileName(), json, busAddress});
    ASSERT_TRUE(producer.waitForFinished(30000));
    ASSERT_EQ(producer.exitCode(), 0) << producer.readAllStandardError().toStdString();
}

TEST(DarwinNotifications, HandlersRunInOrderAndOneMatchPerName) {
    // A QDBusConnection made from an unknown name is not connected, so handlers run here only
    // through fire.
    DarwinNotifications table(QDBusConnection(QStringLiteral("none")));
    QStringList calls;
    table.observe("com.brisma.app.broadcast.started", [&] { calls << "first"; });
    table.observe("com.brisma.app.broadcast.started", [&] { calls << "second"; });
    EXPECT_TRUE(table.isObserving("com.brisma.app.broadcast.started"));
    EXPECT_FALSE(table.isObserving("com.brisma.app.broadcast.finished"));
    table.fire("com.brisma.app.broadcast.started");
    // Nobody observes this name, so firing it must add no entry.
    table.fire("com.brisma.app.broadcast.finished");
    EXPECT_EQ(calls, (QStringList{"first", "second"}));
    // The name is split at its last dot, because a D-Bus signal is addressed by an interface and a
    // member.
    EXPECT_EQ(DarwinNotifications::interfaceOf("com.brisma.app.broadcast.finished"),
              "com.brisma.app.broadcast");
    EXPECT_EQ(DarwinNotifications::memberOf("com.brisma.app.broadcast.finished"), "finished");
}

class MonitorTest : public ShellTest {};

TEST_F(MonitorTest, TheStartTimeFollowsTheDefault) {
    DarwinNotifications table(QDBusConnection(QStringLiteral("none")));
    Defaults::standard().set("broadcastStartedAt", 60.0);
    // Built after the default is written, so the start time must be there without a call to
    // refresh. 60 seconds after the epoch is 00:01 UTC on 1 January 1970.
    RecordingMonitor monitor(&table);
    ASSERT_TRUE(monitor.startedAt());
    EXPECT_EQ(*monitor.startedAt(), QDateTime(QDate(1970, 1, 1), QTime(0, 1), QTimeZone::utc()));
    QSignalSpy changes(&monitor, &RecordingMonitor::startedAtChanged);
    monitor.refresh();
    // Reading the same value again must not announce a change.
    EXPECT_EQ(changes.count(), 0);
    // Zero and negative values count as no start time, just like the missing key below.
    for (double value : {0.0, -5.0}) {
        Defaults::standard().set("broadcastStartedAt", value);
        monitor.refresh();
        EXPECT_FALSE(monitor.startedAt());
    }
    Defaults::standard().remove("broadcastStartedAt");
    monitor.refresh();
    EXPECT_FALSE(monitor.startedAt());
    EXPECT_FALSE(monitor.isSaving());
}

TEST_F(MonitorTest, BroadcastSignalsOnTheSessionBusImportThePendingRecordings) {
    // Declared first and so destroyed last, after the table and the monitor that use its
    // connection.
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    DarwinNotifications table(bus.connection("brisma-monitor"));
    QTemporaryDir temporary;
    RecordingMonitor monitor(&table);
    monitor.setTemporaryFolder(temporary.path());
    monitor.setStore(store.get());

    const QString folder = temporary.filePath("Recordings");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Copies are used because an import moves the file into its project, and the shared movie has
    // to survive for other tests.
    ASSERT_TRUE(QFile::copy(Movies::shared().phone, folder + "/one.mov"));
    ASSERT_TRUE(QFile::copy(Movies::shared().phone, folder + "/two.mov"));
    ASSERT_TRUE(QFile::copy(Movies::shared().phone, temporary.filePath("outside.mov")));
    // Two names can be imported, one has no file and one points outside the folder. The good names
    // stand first and last, so the run has to get past the other two.
    Defaults::standard().set("pendingRecordings",
                             QStringList{"one.mov", "missing.mov", "../outside.mov", "two.mov"});

    // A second connection on the same bus, so the signal really travels through the daemon to the
    // monitor's connection.
    QDBusConnection producer = bus.connection("brisma-producer");
    QSignalSpy done(&monitor, &RecordingMonitor::importsFinished);
    ASSERT_TRUE(producer.send(QDBusMessage::createSignal("/", "com.brisma.app.broadcast", "finished")));
    ASSERT_TRUE(waitUntil([&] { return done.count() > 0; }, 60000));

    ASSERT_EQ(store->projects().size(), 2);
    // Two recordings were imported but the count is 1: it goes up once for a run, not once for
    // each recording.
    EXPECT_EQ(monitor.savedCount(), 1);
    // The project to open is the first in the store's list, and its number 2 shows that it is the
    // second one imported.
    EXPECT_EQ(monitor.openProject(), store->projects().first().id);
    EXPECT_EQ(store->projects().first().name, "Screen Recording 2");
    EXPECT_FALSE(Defaults::standard().contains("pendingRecordings"));
    // A name that is not a plain file name never reaches outside the folder.
    EXPECT_TRUE(QFileInfo::exists(temporary.filePath("outside.mov")));

    // The start signal refreshes as well; with nothing pending nothing changes.
    ASSERT_TRUE(producer.send(QDBusMessage::createSignal("/", "com.brisma.app.broadcast", "started")));
    // There is no event to wait for when nothing should happen, so the test gives the signal half
    // a second to arrive.
    spin(500);
    EXPECT_EQ(monitor.savedCount(), 1);
}

TEST_F(MonitorTest, AFailedImportKeepsItsName) {
    DarwinNotifications table(QDBusConnection(QStringLiteral("none")));
    QTemporaryDir temporary;
    RecordingMonitor monitor(&table);
    monitor.setTemporaryFolder(temporary.path());
    monitor.setStore(store.get());
    const QString folder = temporary.filePath("Recordings");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(Movies::shared().phone, folder + "/good.mov"));
    // Plain text under a movie's name, so the import must fail. It is listed before the good file
    // to show that a failure does not end the run.
    QFile bad(folder + "/bad.mov");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("unfinished");
    bad.close();
    Defaults::standard().set("pendingRecordings", QStringList{"bad.mov", "good.mov"});

    QSignalSpy done(&monitor, &RecordingMonitor::importsFinished);
    // Calls the handlers directly, with no bus between.
    table.fire(RecordingMonitor::kFinished);
    ASSERT_TRUE(waitUntil([&] { return done.count() > 0; }, 60000));
    EXPECT_EQ(store->projects().size(), 1);
    EXPECT_EQ(monitor.savedCount(), 1);
    // The recording that could not be imported stays, in its folder and listed, to be tried again; the
    // window hears which one and why.
    EXPECT_EQ(Defaults::standard().stringListValue("pendingRecordings"), QStringList{"bad.mov"});
    QFile kept(folder + "/bad.mov");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "unfinished");
    ASSERT_EQ(done.count(), 1);
    // The first emission's first argument is the list of failure texts, one for each recording
    // that could not be imported.
    const QStringList failures = done.first().first().toStringList();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains("“bad.mov”")) << failures.first().toStdString();
}

// Thousands of names whose files are gone are settled in one run, neither kept nor walked one stack
// frame a name.
TEST_F(MonitorTest, ThousandsOfMissingRecordingsLeaveTheListInOneRun) {
    DarwinNotifications table(QDBusConnection(QStringLiteral("none")));
    QTemporaryDir temporary;
    RecordingMonitor monitor(&table);
    monitor.setTemporaryFolder(temporary.path());
    monitor.setStore(store.get());
    ASSERT_TRUE(QDir().mkpath(temporary.filePath("Recordings")));
    ASSERT_TRUE(QFile::copy(Movies::shared().phone, temporary.filePath("Recordings/good.mov")));
    QStringList pending;
    for (int i = 0; i < 6000; ++i)
        pending << QStringLiteral("missing-%1.mov").arg(i);
    // The one real file sits in the middle of 6001 names, so the run must go through 3000 missing
    // ones before it and go on through 3000 after it.
    pending.insert(3000, "good.mov");
    Defaults::standard().set("pendingRecordings", pending);

    QSignalSpy done(&monitor, &RecordingMonitor::importsFinished);
    table.fire(RecordingMonitor::kFinished);
    ASSERT_TRUE(waitUntil([&] { return done.count() > 0; }));
    // A missing file is not reported as a failure, since there is nothing left to try again.
    EXPECT_TRUE(done.first().first().toStringList().isEmpty());
    EXPECT_FALSE(Defaults::standard().stringListValue("pendingRecordings"));
    EXPECT_EQ(store->projects().size(), 1);
    EXPECT_EQ(monitor.savedCount(), 1);
}

// The producer is another process that writes the defaults after the application started: each signal
// makes the monitor read them afresh, and a name the producer adds while a run imports stays listed for
// the next signal.
TEST_F(MonitorTest, AProducerInAnotherProcessIsHeardWhileTheApplicationRuns) {
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
    DarwinNotifications table(bus.connection("brisma-running"));
    QTemporaryDir temporary;
    RecordingMonitor monitor(&table);
    monitor.setTemporaryFolder(temporary.path());
    monitor.setStore(store.get());
    spin(50); // the application has started and read its defaults
    const QString folder = temporary.filePath("Recordings");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(Movies::shared().phone, folder + "/one.mov"));
    ASSERT_TRUE(QFile::copy(Movies::shared().phone, folder + "/two.mov"));

    // While "one.mov" is being imported, the producer lists "two.mov" as well, without a signal yet.
    std::atomic<bool> added = false;
    // The renderer is called during an import, which makes it the moment to change the list under
    // a running import. The exchange lets only the first call do so, even if calls overlap, and
    // produce waits for its process, so the file is rewritten before the picture is returned.
    store->setThumbnailRenderer([&added](const ThumbnailRequest& r) {
        if (!added.exchange(true)) produce({"one.mov", "two.mov"});
        QImage image(r.size, QImage::Format_RGB32);
        image.fill(Qt::darkGray);
        return image;
    });
    QSignalSpy done(&monitor, &RecordingMonitor::importsFinished);
    produce({"one.mov"}, bus.address());
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }, 60000));
    EXPECT_TRUE(added);
    EXPECT_EQ(store->projects().size(), 1);
    // The finished run takes out only the name it handled. Clearing the whole list, or writing
    // back the list it began with, would lose "two.mov".
    EXPECT_EQ(Defaults::standard().stringListValue("pendingRecordings"), QStringList{"two.mov"});

    produce({"two.mov"}, bus.address());
    ASSERT_TRUE(waitUntil([&] { return done.count() == 2; }, 60000));
    EXPECT_EQ(store->projects().size(), 2);
    // One for each of the two runs.
    EXPECT_EQ(monitor.savedCount(), 2);
    EXPECT_EQ(monitor.openProject(), store->projects().first().id);
    EXPECT_FALSE(Defaults::standard().contains("pendingRecordings"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/one.mov")); // moved into their projects
    EXPECT_FALSE(QFileInfo::exists(folder + "/two.mov"));
}

// No store is set, so the name must stay listed for a later run and must not be dropped as
// missing, although no such file was made.
TEST_F(MonitorTest, WithoutAStoreOrABusNothingHappens) {
    DarwinNotifications table(QDBusConnection(QStringLiteral("none")));
    RecordingMonitor monitor(&table);
    Defaults::standard().set("pendingRecordings", QStringList{"x.mov"});
    table.fire(RecordingMonitor::kFinished);
    spin(100);
    EXPECT_EQ(monitor.savedCount(), 0);
    EXPECT_TRUE(Defaults::standard().contains("pendingRecordings"));
}

} // namespace
