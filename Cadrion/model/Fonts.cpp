/*
 * Loads the shipped font files into Qt's application font database, settles which family name to
 * use for each of the two roles, and builds fonts from them. Both font builders go through
 * registerFonts, so the first font requested triggers the loading and no separate set-up call is
 * needed.
 */
#include "Cadrion/model/Fonts.h"

#include "Cadrion/model/Resources.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <algorithm>

namespace brisma {

namespace {

constexpr const char* kStandardFamily = "Inter";
constexpr const char* kRoundedFamily = "Quicksand";

FontFamilies load() {
    QStringList families;
    const QDir dir(resourcePath(QStringLiteral("Fonts")));
    for (const QString& name :
         dir.entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
        // A file that fails is only logged and the rest still load; its family then ends at the
        // fallback in pick.
        if (id < 0)
            qWarning("The font \"%s\" could not be loaded.", qPrintable(name));
        else
            families += QFontDatabase::applicationFontFamilies(id);
    }
    const QString fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    auto pick = [&](const char* wanted) {
        const QString family = QString::fromLatin1(wanted);
        return families.contains(family) ? family : fallback;
    };
    return {pick(kStandardFamily), pick(kRoundedFamily)};
}

QFont make(const QString& family, double pixelSize, QFont::Weight weight) {
    QFont font(family);
    // Qt needs a pixel size above zero, so 0.3, which rounds to 0, becomes 1.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

const FontFamilies& registerFonts() {
    Q_ASSERT(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
    // The static is initialised once, so font files added later are not noticed.
    static const FontFamilies families = load();
    return families;
}

QFont standardFont(double pixelSize, QFont::Weight weight) {
    return make(registerFonts().standard, pixelSize, weight);
}

QFont roundedFont(double pixelSize, QFont::Weight weight) {
    return make(registerFonts().rounded, pixelSize, weight);
}

} // namespace brisma
