#pragma once

// The one way every layer writes a small file it must not lose: aside, then moved into place.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace brisma::files {

// Writes aside and moves into place, so a reader sees the old file or the new one, never a part. A link
// of that name is replaced by the new file, never written through. On failure the old file stays as it
// was, no part is left behind, and *error (when given) holds the errno of the step that failed.
bool writeAtomically(const QString& path, const QByteArray& data, int* error = nullptr);
// The same inside a folder held open by its descriptor, `name` a plain file name in it: 0 when it worked,
// else the errno of the step that failed.
int writeAtomicallyAt(int folder, const QString& name, const QByteArray& data);

// The hidden name a file is written under before it takes its own: ".part-<UUID>-<name>". A file of such
// a name is what an interrupted write or copy left behind.
QString partName(const QString& name);
bool isPartName(QStringView name);

} // namespace brisma::files
