#pragma once

#include "Cadrion/model/CadrionProject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace brisma {

class Defaults;

// The recordings a screen broadcast left for import: the names a producer in another process lists under
// the user default "pendingRecordings", the files in the temporary folder's "Recordings" folder. The list
// is read afresh from the file each time (the producer may have rewritten it), and only the names this
// run settled leave it, so names added meanwhile stay. QSettings rewrites the file atomically under its
// lock file, so the producer's writes and ours never interleave.
class PendingRecordings {
public:
    // `temporaryFolder` empty: the system's temporary folder.
    explicit PendingRecordings(Defaults& defaults, const QString& temporaryFolder = QString());

    static inline const QString kKey = QStringLiteral("pendingRecordings");
    // Far more than a broadcast leaves; names past these wait for a later run.
    static constexpr qsizetype kMaximumNames = 10000;

    QString folder() const { return folder_; }
    // The names listed now, in order (the first kMaximumNames).
    QStringList names() const;
    // The file a listed name stands for; empty when the name is not a plain file name or no regular file
    // (a link, a pipe, a folder) is there: such a name is settled at once, there is nothing to import.
    QString fileOf(const QString& name) const;
    // Removes these names from the list as it stands now in the file, keeping every other name.
    void settle(const QStringList& names);

private:
    Defaults& defaults_;
    QString folder_;
};

// What importing the pending recordings gave: the project of the last one that imported, and a sentence
// for each that could not (those stay in the folder and listed).
struct PendingImportResult {
    std::optional<CadrionProject> last;
    QStringList failures;
};

} // namespace brisma
