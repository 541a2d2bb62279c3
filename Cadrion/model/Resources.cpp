/*
 * Looks the folder up afresh on each call, so a changed variable or a newly created application
 * object takes effect at once.
 */
#include "Cadrion/model/Resources.h"

#include <QCoreApplication>
#include <QDir>

namespace brisma {

QString resourcesDir() {
    const QString overridden = qEnvironmentVariable("BRISMA_RESOURCES");
    if (!overridden.isEmpty())
        return QDir::cleanPath(overridden);
    // applicationDirPath() needs an application object; without one the working directory serves.
    if (QCoreApplication::instance())
        return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/Resources"));
    return QDir::cleanPath(QDir::currentPath() + QStringLiteral("/Resources"));
}

QString resourcePath(const QString& relative) { return resourcesDir() + QLatin1Char('/') + relative; }

} // namespace brisma
