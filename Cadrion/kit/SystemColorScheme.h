#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>
#include <optional>

namespace brisma {

// The desktop's light/dark preference. Qt 6.4 cannot report it, so it is read from the desktop portal
// (org.freedesktop.portal.Settings, "org.freedesktop.appearance" "color-scheme": 1 dark, 2 light, 0 none)
// and followed through its SettingChanged signal. Without a portal, or with "no preference", the
// lightness of the platform's own window colour decides.
class SystemColorScheme : public QObject {
    Q_OBJECT

public:
    // The shared instance on the session bus, created on first use (before any palette of ours is set,
    // so the fallback sees the platform's palette).
    static SystemColorScheme& shared();

    SystemColorScheme(const QDBusConnection& bus, bool fallbackDark, QObject* parent = nullptr);

    bool prefersDark() const { return dark_; }
    // Waits for the portal's first answer (half a second at most); for start-up, so the first frame is
    // drawn in the right scheme.
    void waitForPortal();

    // The portal's value as a scheme: nothing for "no preference" or an unreadable value.
    static std::optional<bool> darkFromPortalValue(const QVariant& value);
    // The platform palette's verdict.
    static bool paletteIsDark();

signals:
    void changed(bool dark);

public slots:
    // The portal's SettingChanged signal, taken as the whole message: QtDBus matches no slot with a
    // variant parameter before its own types are set up. Public, as QtDBus delivers only to those.
    void onSettingChanged(const QDBusMessage& message);

private:
    void take(const QVariant& value);

    QDBusConnection bus_;
    bool fallback_ = false;
    bool dark_ = false;
    bool answered_ = false;
    QDBusPendingCallWatcher* pending_ = nullptr;
};

} // namespace brisma
