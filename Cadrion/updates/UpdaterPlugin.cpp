#include "Cadrion/updates/UpdaterPlugin.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include <unistd.h>

namespace brisma::UpdaterPlugin {
namespace {

bool writableByOthers(const QFileInfo& info) {
    if (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther)) return true;
    const uint owner = info.ownerId();
    return owner != uint(::getuid()) && owner != 0;
}

} // namespace

std::optional<QString> unsafeReason(const QString& path) {
    const QFileInfo file(path);
    const QFileInfo real(file.canonicalFilePath());
    // The folder named, and where the file really is when it is a link.
    for (const QFileInfo& info : {real, QFileInfo(real.absolutePath()), QFileInfo(file.absolutePath())})
        if (writableByOthers(info)) return kUnsafe;
    return std::nullopt;
}

Result<BrismaUpdating*, QString> load(const QString& path, QPluginLoader*& loader, QObject* loaderParent) {
    if (!QFileInfo(path).isFile()) return kMissing;
    if (std::optional<QString> reason = unsafeReason(path)) return *reason;
    if (!loader) loader = new QPluginLoader(path, loaderParent);
    QObject* instance = loader->instance();
    auto* updater = qobject_cast<BrismaUpdating*>(instance);
    if (updater) return updater;
    // Not a plug-in at all, one whose library does not load (Qt says which) or one of another kind. The
    // next check starts afresh.
    QString reason = instance ? kNotAnUpdater : loader->errorString();
    if (!reason.endsWith(u'.')) reason += u'.';
    loader->unload();
    delete loader;
    loader = nullptr;
    return reason;
}

} // namespace brisma::UpdaterPlugin
