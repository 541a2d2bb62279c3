#include "Cadrion/kit/AppVersion.h"

#include <QCoreApplication>

namespace brisma {

QString appVersionText(const QVariant& shortVersion, const QVariant& build) {
    const bool hasShort = shortVersion.metaType().id() == QMetaType::QString;
    const QString version = hasShort ? shortVersion.toString() : QStringLiteral("1.0");
    const QString number = build.metaType().id() == QMetaType::QString ? build.toString() : QString();
    return number.isEmpty() ? version : version + QStringLiteral(" (") + number + QLatin1Char(')');
}

QString appVersionText() {
    // The application sets its version at start-up; the build number is the "buildNumber" property of
    // the application object when the build provides one.
    QVariant shortVersion;
    if (!QCoreApplication::applicationVersion().isEmpty())
        shortVersion = QCoreApplication::applicationVersion();
    QVariant build;
    if (QCoreApplication::instance()) build = QCoreApplication::instance()->property("buildNumber");
    if (build.isValid() && build.metaType().id() != QMetaType::QString) build = QVariant();
    return appVersionText(shortVersion, build);
}

} // namespace brisma
