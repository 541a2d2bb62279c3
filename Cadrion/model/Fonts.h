#pragma once

// The two type families the application draws with, shipped in the resources' "Fonts" folder: a standard
// sans (Inter) and a rounded one (Quicksand). registerFonts() loads them into the application's font
// database once; it needs the GUI application object.

#include <QFont>
#include <QString>

namespace brisma {

struct FontFamilies {
    QString standard; // interface text and the status bar's clock
    QString rounded;  // the "rounded" font style
};

// Loads every font file of `resourcesDir()/Fonts` (once per process; later calls return the same result).
// A family whose files are missing falls back to the system's default sans family.
const FontFamilies& registerFonts();

// A font of the registered standard or rounded family at a pixel size and weight.
QFont standardFont(double pixelSize, QFont::Weight weight = QFont::Normal);
QFont roundedFont(double pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace brisma
