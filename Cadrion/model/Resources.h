#pragma once

#include <QString>

namespace brisma {

// The application's Resources folder (Bezels/, Backgrounds/, Fonts/ …): beside the executable, as it is
// installed, unless BRISMA_RESOURCES names another one (tests and tools run from the build tree).
QString resourcesDir();
// A file inside it, by its path relative to the folder ("Bezels/bezels.json").
QString resourcePath(const QString& relative);

} // namespace brisma
