#pragma once

// Where the engine finds a project's media: "<projects folder>/<UUID>/<file>". The store names its projects
// folder at start-up; until then it is the user's standard one.

#include <QString>
#include <optional>

namespace brisma {

struct CadrionProject;

class ProjectFiles {
public:
    static QString projectsFolder();
    // Also tells Composer::shared(), which reads "image:" backgrounds from the same place.
    static void setProjectsFolder(const QString& folder);

    // "<projects folder>/<UUID in upper case>".
    static QString folderOf(const CadrionProject& project);
    // The file inside a folder; nothing when the name is not a plain file name of that folder.
    static std::optional<QString> path(const QString& folder, const QString& file);
    static std::optional<QString> path(const CadrionProject& project, const QString& file);
};

} // namespace brisma
