#pragma once

// The one way every layer writes a small file it must not lose: aside, then moved into place.

#include <QByteArray>
#include <QString>

namespace brisma::files {

// Writes aside and moves into place, so a reader sees the old file or the new one, never a part.
bool writeAtomically(const QString& path, const QByteArray& data);

} // namespace brisma::files
