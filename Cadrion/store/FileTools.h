#pragma once

// File operations the store and the media imports share. Each reports only whether it worked.

#include "Cadrion/model/AtomicWrite.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringView>

namespace brisma::files {

// The hidden name a folder is made under before it takes its own (".copy-<UUID>"), and the one a folder
// is moved to before it is removed (".delete-<UUID>"), so that a half-made copy or a half-removed folder
// is never taken for what it was. isStagingName knows both: what an interrupted operation left behind.
QString stagingName();
QString removalName();
bool isStagingName(QStringView name);

// Copies a folder and its regular files and folders (never through a link) to a new folder `to` (which
// must not exist yet), leaving out the top-level entries named in `skip`. Copied under a staging name
// first: on failure nothing of the copy is left behind.
bool copyFolder(const QString& from, const QString& to, const QSet<QString>& skip = {});
// Moves a file; across file systems it is copied (copyFile) and the original removed once the copy is
// whole. Never replaces a file. On failure the original stays where it was; the reason, a sentence, goes
// to *error.
bool moveFile(const QString& from, const QString& to, QString* error = nullptr);
// Copies a file's bytes under a hidden name beside `to`, flushes them to the disk and only then gives the
// copy its name, so `to` is whole or absent. Never replaces a file. In the kernel where it can (a clone on
// file systems that share blocks). For large files: call it off the GUI thread.
bool copyFile(const QString& from, const QString& to, QString* error = nullptr);
// Moves a folder; across file systems it is copied and the original removed (never through a link).
// Never replaces anything.
bool moveFolder(const QString& from, const QString& to);
// `name` inside `folder`, or an empty string when the name is not a plain file name.
QString childPath(const QString& folder, const QString& name);

} // namespace brisma::files
