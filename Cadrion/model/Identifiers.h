#pragma once

// Identifiers and file names as they appear in documents, folder names and settings.

#include <QString>
#include <QStringView>
#include <QUuid>
#include <optional>

namespace brisma {

// Only the canonical 8-4-4-4-12 hexadecimal form, in either case (no braces, no blanks).
std::optional<QUuid> parseUuid(QStringView text);
// The canonical form in upper case: the name of a project's folder and its records.
QString uuidString(const QUuid& id);

// A name read from a document or a setting may only name a file inside its own folder: one path component,
// not empty, not "." or "..", without "/", "\" or NUL. Anything else counts as no file at all.
bool isPlainFileName(QStringView name);

} // namespace brisma
