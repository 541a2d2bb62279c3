/*
 * Turns the projects folder into the list the store shows, and clears away what unfinished work
 * left there. Each entry is opened, its document decoded and normalised, and the results are
 * gathered by project id, sorted and checked for their recording. Cleaning goes by names alone and
 * cannot tell a live staging folder from an abandoned one, so it has to end before anything new is
 * written; ProjectStore waits for it before its own writes.
 */
#include "Cadrion/store/ProjectLoading.h"

#include "Cadrion/model/Identifiers.h"
#include "Cadrion/store/FileTools.h"
#include "Cadrion/store/Folder.h"
#include "Cadrion/store/ProjectStore.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <QtConcurrent>
#include <algorithm>

namespace brisma {

namespace {

using files::Folder;

const QString kDocumentFile = QStringLiteral("project.json");
const QString kThumbnailFile = QStringLiteral("thumb.jpg");
const QString kSyncSidecar = QStringLiteral("cloud.json");

// The folder is kept beside the project because a document's id need not match the name of the
// folder it lies in.
struct Found {
    QString folder;
    std::optional<CadrionProject> project;
};

Found readEntry(const QString& projectsFolder, const QString& entry) {
    const Folder folder = Folder::open(projectsFolder).child(entry); // not open for a link
    if (!folder.isOpen()) return {};
    return {folder.path(), readDocument(folder)};
}

// What an older version left of a write it did not finish (QSaveFile's "<name>.XXXXXX").
bool isOlderPartName(const QString& name) {
    for (const QString& file : {kDocumentFile, kThumbnailFile, kSyncSidecar}) {
        // Seven more characters are the dot and six letters or digits: "project.json" has 12, so
        // "project.json.aB3xYz" with 19 fits.
        if (name.size() != file.size() + 7 || !name.startsWith(file + u'.')) continue;
        const QStringView tail = QStringView(name).mid(file.size() + 1);
        if (std::all_of(tail.begin(), tail.end(), [](QChar c) {
                return c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            }))
            return true;
    }
    return false;
}

} // namespace

QString firstGraphemes(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && finder.toNextBoundary() != -1)
        ++seen;
    // A text shorter than `count` comes back whole: "ab" with a count of 3 runs out of boundaries
    // after two.
    if (seen < count || finder.position() < 0) return text;
    return text.left(finder.position());
}

CadrionProject normalised(CadrionProject p) {
    p.name = firstGraphemes(p.name, ProjectStore::kMaximumNameLength);
    // A clip list marks zooms already on the edited timeline; without this return a second call
    // would shift them again.
    if (p.clipList) return p;
    p.clipList = QList<Clip>{p.defaultClip()};
    // With a trimStart of 2, a zoom at 5 moves to 3 and one at 1 is held at 0.
    for (ZoomItem& zoom : p.zooms)
        zoom.start = std::max(zoom.start - p.trimStart, 0.0);
    return p;
}

void sortNewestFirst(QList<CadrionProject>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const CadrionProject& a, const CadrionProject& b) { return a.created > b.created; });
}

std::optional<CadrionProject> readDocument(const Folder& folder) {
    const std::optional<QByteArray> bytes = folder.read(kDocumentFile, ProjectStore::kMaximumDocumentSize);
    if (!bytes) return std::nullopt;
    const auto decoded = CadrionProject::fromJson(*bytes);
    if (!decoded) return std::nullopt;
    return normalised(*decoded);
}

void removeLeftovers(const QString& projectsFolder) {
    const Folder projects = Folder::open(projectsFolder);
    for (const QString& entry : projects.entries()) {
        if (files::isStagingName(entry)) {
            projects.removeTree(entry);
            continue;
        }
        const Folder folder = projects.child(entry);
        // Only regular files go; a folder that happens to bear such a name stays.
        for (const QString& name : folder.entries())
            if ((files::isPartName(name) || isOlderPartName(name)) && folder.kind(name) == Folder::Kind::file)
                folder.removeFile(name);
    }
}

LoadedProjects loadProjects(const QString& projectsFolder) {
    QStringList entries = Folder::open(projectsFolder).entries();
    // A copy or removal that has not finished is nobody's project.
    entries.removeIf([](const QString& entry) { return files::isStagingName(entry); });
    // Documents are read side by side; the listing's order is kept for the stable sort.
    const QList<Found> found = QtConcurrent::blockingMapped(
        entries, [projectsFolder](const QString& entry) { return readEntry(projectsFolder, entry); });

    LoadedProjects loaded;
    for (const Found& f : found) {
        if (!f.project) continue;
        loaded.projects.append(*f.project);
        // Two folders can hold documents with the same id; both are noted, so deleting the project
        // reaches both.
        loaded.loadedFrom[f.project->id].append(f.folder);
    }
    sortNewestFirst(loaded.projects);
    for (const CadrionProject& p : std::as_const(loaded.projects)) {
        // The folder the store uses for the id: its own name when one of its folders has it.
        const QStringList from = loaded.loadedFrom.value(p.id);
        const QString own = projectsFolder + u'/' + uuidString(p.id);
        // Has to choose as ProjectStore::folder does, or the recording would be looked for in one
        // folder and opened from another.
        const QString folder = from.contains(own) || from.isEmpty() ? own : from.first();
        if (!QFileInfo::exists(folder + u'/' + CadrionProject::kRecordingFile)) loaded.downloading.insert(p.id);
    }
    return loaded;
}

} // namespace brisma
