#pragma once

#include "Cadrion/store/ProjectMedia.h"

#include <QList>
#include <QString>

namespace brisma {

class Defaults;

// The recordings a screen broadcast left for import: the names listed under the user default
// "pendingRecordings" (removed at once), as files of the temporary folder's "Recordings" folder that still
// exist, in the listed order. Names that are not plain file names are dropped.
QList<TemporaryFile> takePendingRecordings(Defaults& defaults, const QString& temporaryFolder = QString());
QList<TemporaryFile> takePendingRecordings();

} // namespace brisma
