#pragma once

// File operations the store and the media imports share. Each reports only whether it worked.

#include "Cadrion/model/AtomicWrite.h"

#include <QByteArray>
#include <QSet>
#include <QString>

namespace brisma::files {

// Copies a folder and everything in it to a new folder `to` (which must not exist yet), leaving out the
// top-level entries named in `skip`. On failure nothing of the copy is left behind.
bool copyFolder(const QString& from, const QString& to, const QSet<QString>& skip = {});
// Moves a file; across file systems it is copied and the original removed. Never replaces a file.
bool moveFile(const QString& from, const QString& to);
// Moves a folder; across file systems it is copied and the original removed. Never replaces anything.
bool moveFolder(const QString& from, const QString& to);
// `name` inside `folder`, or an empty string when the name is not a plain file name.
QString childPath(const QString& folder, const QString& name);

} // namespace brisma::files
