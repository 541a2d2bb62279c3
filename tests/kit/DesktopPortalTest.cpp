// The desktop's colour scheme, read from a stand-in portal on a private session bus.
#include "Cadrion/kit/SystemColorScheme.h"
#include "kit/FakePortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace brisma;

namespace {

// Starts a bus daemon for each test, apart from the user's own session. With --nofork it stays a
// child process that can be killed, and --print-address makes it write its address to standard
// output.
class DesktopPortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        bus.setProgram("dbus-daemon");
        bus.setArguments({"--session", "--nofork", "--print-address"});
        bus.start();
        ASSERT_TRUE(bus.waitForStarted(5000));
        // The address is read only once the daemon has written something, since readLine does not
        // wait.
        ASSERT_TRUE(bus.waitForReadyRead(5000));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    void TearDown() override {
        // Qt keeps connections by name and hands out the existing one for a known name. Both are
        // dropped so that the next test's "portal" and "client" reach its new bus.
        QDBusConnection::disconnectFromBus("portal");
        QDBusConnection::disconnectFromBus("client");
        bus.kill();
        bus.waitForFinished(5000);
    }
    // The caller owns the portal and must keep it alive while clients ask. Exporting all slots is
    // what makes Read() callable over the bus.
    QDBusConnection serve(FakePortal& portal) {
        QDBusConnection server = QDBusConnection::connectToBus(address, "portal");
        EXPECT_TRUE(server.registerService("org.freedesktop.portal.Desktop"));
        EXPECT_TRUE(server.registerObject("/org/freedesktop/portal/desktop", &portal,
                                          QDBusConnection::ExportAllSlots));
        return server;
    }
    QProcess bus;
    QString address;
};

TEST_F(DesktopPortalTest, ReadsThePreferenceAndFollowsItsChanges) {
    FakePortal portal;
    portal.scheme = 1;
    QDBusConnection server = serve(portal);

    SystemColorScheme scheme(QDBusConnection::connectToBus(address, "client"), false);
    QSignalSpy changed(&scheme, &SystemColorScheme::changed);
    // The answer comes after construction. It turns the fallback false into true, and that
    // produces the first signal.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(scheme.prefersDark());

    // The desktop switches to light.
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                     "org.freedesktop.portal.Settings", "SettingChanged");
    // A change carries its value in one variant, where Read() uses two, so both depths are covered
    // here.
    signal << QString("org.freedesktop.appearance") << QString("color-scheme")
           << QVariant::fromValue(QDBusVariant(QVariant::fromValue(2u)));
    ASSERT_TRUE(server.send(signal));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_FALSE(scheme.prefersDark());

    // Another setting changing says nothing about the scheme.
    QDBusMessage other = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                    "org.freedesktop.portal.Settings", "SettingChanged");
    other << QString("org.freedesktop.appearance") << QString("accent-color")
          << QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)));
    server.send(other);
    // The value 1 would mean dark if the key were ignored. Silence and an unchanged light verdict
    // show that the key counts.
    EXPECT_FALSE(changed.wait(300));
    EXPECT_FALSE(scheme.prefersDark());
}

TEST_F(DesktopPortalTest, NoPreferenceKeepsThePaletteVerdict) {
    FakePortal portal;
    // 0 states no preference, so the fallback true stands and no change is reported.
    portal.scheme = 0;
    serve(portal);
    SystemColorScheme scheme(QDBusConnection::connectToBus(address, "client"), true);
    QSignalSpy changed(&scheme, &SystemColorScheme::changed);
    EXPECT_FALSE(changed.wait(500));
    EXPECT_TRUE(scheme.prefersDark());
}

TEST_F(DesktopPortalTest, ABusWithoutPortalLeavesTheFallback) {
    SystemColorScheme scheme(QDBusConnection::connectToBus(address, "client"), true);
    scheme.waitForPortal(); // answered at once with an error
    EXPECT_TRUE(scheme.prefersDark());
}

} // namespace
