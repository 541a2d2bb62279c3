#include "Cadrion/kit/SystemColorScheme.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPalette>
#include <optional>

namespace brisma {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

} // namespace

SystemColorScheme& SystemColorScheme::shared() {
    static SystemColorScheme* instance =
        new SystemColorScheme(QDBusConnection::sessionBus(), paletteIsDark());
    return *instance;
}

bool SystemColorScheme::paletteIsDark() {
    const QPalette p = QGuiApplication::palette();
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

std::optional<bool> SystemColorScheme::darkFromPortalValue(const QVariant& value) {
    // Read() wraps the value in one more variant than ReadOne(); unwrap whatever nesting arrives.
    QVariant v = value;
    for (int i = 0;
         i < 4 && v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++i)
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok || (v.metaType().id() != QMetaType::UInt && v.metaType().id() != QMetaType::Int))
        return std::nullopt;
    if (scheme == 1) return true;
    if (scheme == 2) return false;
    return std::nullopt;
}

SystemColorScheme::SystemColorScheme(const QDBusConnection& bus, bool fallbackDark, QObject* parent)
    : QObject(parent), bus_(bus), fallback_(fallbackDark), dark_(fallbackDark) {
    if (!bus_.isConnected()) return;
    // The match names no sender, so a portal that starts later is heard too; only the portal's path and
    // interface carry this signal.
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QDBusMessage)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kNamespace << kKey;
    pending_ = new QDBusPendingCallWatcher(bus_.asyncCall(call, 500), this);
    connect(pending_, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // A later SettingChanged is newer than this answer.
        if (!answered_ && reply.isValid()) take(QVariant::fromValue(reply.value()));
        answered_ = true;
        w->deleteLater();
        pending_ = nullptr;
    });
}

void SystemColorScheme::waitForPortal() {
    // The call carries its own timeout, so a portal that never answers holds the start up briefly only.
    if (pending_) pending_->waitForFinished();
}

void SystemColorScheme::onSettingChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() < 3 || args[0].toString() != kNamespace || args[1].toString() != kKey) return;
    answered_ = true;
    take(args[2]);
}

void SystemColorScheme::take(const QVariant& value) {
    const bool dark = darkFromPortalValue(value).value_or(fallback_);
    if (dark == dark_) return;
    dark_ = dark;
    emit changed(dark_);
}

} // namespace brisma
