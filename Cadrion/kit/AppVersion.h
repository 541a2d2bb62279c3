#pragma once

#include <QString>
#include <QVariant>

namespace brisma {

// The version text: the short version ("1.0" when missing or not text), then " (build)" when there is
// a build number. Each value is taken only when it is a string.
QString appVersionText(const QVariant& shortVersion, const QVariant& build);
// The program's own: the application version and the build number it was built with.
QString appVersionText();

} // namespace brisma
