#pragma once

#include "Cadrion/updates/BrismaUpdating.h"
#include "Cadrion/model/Result.h"

#include <QString>

class QObject;
class QPluginLoader;

namespace brisma {

// Finding and loading the updater plug-in: only a file that no other user can change (neither it nor its
// folder is writable by group or others, and both belong to this user or to root), only a Qt plug-in that
// implements BrismaUpdating.
namespace UpdaterPlugin {

// The plug-in's interface on the loaded instance, or the sentence why there is none. `loader` is made for
// the path on first use and keeps the library loaded.
Result<BrismaUpdating*, QString> load(const QString& path, QPluginLoader*& loader, QObject* loaderParent);

// Why the file may not be trusted, when it may not.
std::optional<QString> unsafeReason(const QString& path);

inline const QString kMissing = QStringLiteral("The updater isn\u2019t installed with this copy of Brisma.");
inline const QString kNotAnUpdater =
    QStringLiteral("The updater is damaged or was made for another version of Brisma.");
inline const QString kUnsafe =
    QStringLiteral("The updater can be changed by other users of this computer, so it isn\u2019t used.");

} // namespace UpdaterPlugin
} // namespace brisma
