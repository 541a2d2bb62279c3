#pragma once

#include "Cadrion/model/CadrionProject.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace brisma {

namespace files {
class Folder;
}

// Every project found in the projects folder, as the store lists them.
struct LoadedProjects {
    QList<CadrionProject> projects;       // newest first, normalised
    QHash<QUuid, QStringList> loadedFrom; // the folders each id was read from
    QSet<QUuid> downloading;              // listed, but without "recording.mp4" yet
};

// Reads every project folder: each "project.json" that is a regular file of a document's size and
// decodes, normalised, sorted newest first with the folder listing's order kept among equals. Folders that
// are links or staging names are nobody's projects. Blocking file work that runs on worker threads; it
// touches nothing but the folder.
LoadedProjects loadProjects(const QString& projectsFolder);

// Removes what interrupted copies, removals and writes left in the projects folder: staging folders and
// half-written files. Blocking; done before the projects are read.
void removeLeftovers(const QString& projectsFolder);

// The document of a project folder, or nothing when it is damaged: no regular file, too large to be a
// project's, or not a project.
std::optional<CadrionProject> readDocument(const files::Folder& folder);

// An older document without a clip list gets its one default clip, and its zooms move from the
// recording's time to the edited timeline; a name longer than a rename allows is cut. In memory only;
// the file changes at the next save.
CadrionProject normalised(CadrionProject project);

void sortNewestFirst(QList<CadrionProject>& list);

// The first `count` characters of a text as the user sees them (an emoji or an accented letter counts once).
QString firstGraphemes(const QString& text, int count);

} // namespace brisma
