#include "Cadrion/engine/ProjectFiles.h"

#include "Cadrion/engine/Composer.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Identifiers.h"

#include <QDir>
#include <mutex>

namespace brisma {

namespace {

std::mutex g_mutex;
QString g_folder; // guarded by g_mutex; empty: the standard folder

} // namespace

QString ProjectFiles::projectsFolder() {
    std::lock_guard lock(g_mutex);
    return g_folder.isEmpty() ? Composer::defaultProjectsFolder() : g_folder;
}

void ProjectFiles::setProjectsFolder(const QString& folder) {
    {
        std::lock_guard lock(g_mutex);
        g_folder = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    }
    Composer::shared().setProjectsFolder(folder);
}

QString ProjectFiles::folderOf(const CadrionProject& project) {
    return projectsFolder() + u'/' + uuidString(project.id);
}

std::optional<QString> ProjectFiles::path(const QString& folder, const QString& file) {
    // Names come from documents that arrive over the sync: one component inside the folder, nothing else.
    if (!isPlainFileName(file)) return std::nullopt;
    return folder + u'/' + file;
}

std::optional<QString> ProjectFiles::path(const CadrionProject& project, const QString& file) {
    return path(folderOf(project), file);
}

} // namespace brisma
