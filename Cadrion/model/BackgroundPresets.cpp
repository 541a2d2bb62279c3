/*
 * Turns a project's background string into something to draw. Gradients and plain colours share
 * BackgroundStyle: resolve() picks or builds one from the string, and image() paints its base
 * colour and then its blobs. Photos go through PhotoPreset, which matches the string to an entry
 * and looks up the picture file on disk. The two kinds are told apart by their prefixes, "solid:"
 * and "preset:", while gradient ids have none. The tables are function-local statics, filled on
 * first use and handed out by const reference.
 */
#include "Cadrion/model/BackgroundPresets.h"

#include "Cadrion/model/Formatting.h"
#include "Cadrion/model/Resources.h"

#include <QFileInfo>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

namespace brisma {

namespace {

using Blob = BackgroundStyle::Blob;

BackgroundStyle style(const char* id, const char* name, const char* base, QList<Blob> blobs) {
    return {QString::fromLatin1(id), QString::fromLatin1(name), QString::fromLatin1(base), std::move(blobs)};
}

// The colour comes first here, unlike in Blob itself, so a table row reads colour, x, y, radius.
Blob blob(const char* color, double x, double y, double radius) {
    return {x, y, QString::fromLatin1(color), radius};
}

} // namespace

const QList<BackgroundStyle>& BackgroundStyle::presets() {
    // The first entry doubles as the fallback of resolve(), so moving it changes how unknown
    // background strings are drawn.
    static const QList<BackgroundStyle> list = {
        style("light-wave", "Light Wave", "#EAF2FB",
              {blob("#2F6FD6", 0, 0.75, 0.55), blob("#7FB6F2", 0.95, 0.35, 0.5),
               blob("#F5E9C9", 0.5, 0, 0.45)}),
        style("deep-wave", "Deep Wave", "#0E1E4A",
              {blob("#2A55C9", 0.2, 0.3, 0.6), blob("#5A2BB5", 0.85, 0.8, 0.55)}),
        style(
            "coral", "Coral", "#F2A285",
            {blob("#FF6F61", 0.1, 0.2, 0.7), blob("#FFD3A5", 0.9, 0.8, 0.8), blob("#F78CA2", 0.7, 0.1, 0.5)}),
        style(
            "aurora", "Aurora", "#0B1630",
            {blob("#21D4A7", 0.2, 0.8, 0.6), blob("#5B3FD9", 0.8, 0.3, 0.7), blob("#1E7BD9", 0.5, 0.1, 0.5)}),
        style("ocean", "Ocean", "#0E3A5B",
              {blob("#2DA8D8", 0, 0, 0.8), blob("#0B1E3A", 1, 1, 0.9), blob("#4CC9F0", 0.7, 0.4, 0.4)}),
        style("dusk", "Dusk", "#2B1B3D",
              {blob("#F25F5C", 0.2, 0.9, 0.6), blob("#FFB563", 0.8, 0.9, 0.5), blob("#3B2C85", 0.5, 0, 0.8)}),
        style("mint", "Mint", "#DDF4EA", {blob("#9BE7C4", 0.1, 0.1, 0.7), blob("#C7F0FF", 0.9, 0.7, 0.7)}),
        style("lilac", "Lilac", "#E7DDF8", {blob("#C3A6F2", 0.8, 0.2, 0.7), blob("#F6C6EA", 0.2, 0.8, 0.7)}),
        style("graphite", "Graphite", "#1A1B1F",
              {blob("#3A3D46", 0.5, 0, 0.8), blob("#0D0D10", 0.5, 1, 0.7)}),
        style("sunrise", "Sunrise", "#FFC48C", {blob("#FF7A59", 0.5, 1, 0.8), blob("#FFE8B0", 0.5, 0, 0.8)}),
        style("forest", "Forest", "#13261F",
              {blob("#2F6B4F", 0.2, 0.3, 0.7), blob("#9CC57A", 0.85, 0.85, 0.5)}),
        style("berry", "Berry", "#3A0D2E", {blob("#C2185B", 0, 1, 0.8), blob("#7B1FA2", 1, 0, 0.8)}),
        style("sky", "Sky", "#CFE6FF", {blob("#7FB8FF", 0.5, 0, 0.9), blob("#F4FAFF", 0.5, 1, 0.7)}),
        style("neon", "Neon", "#07070C",
              {blob("#FF2E97", 0.15, 0.5, 0.45), blob("#2EE6FF", 0.85, 0.5, 0.45)}),
        style("sand", "Sand", "#EFE4D3", {blob("#E2CBA7", 0.3, 0.3, 0.7), blob("#F8F2E8", 0.8, 0.9, 0.6)}),
        style("peach", "Peach", "#FFD9C7", {blob("#FFB199", 0, 0, 0.8), blob("#FFE5B4", 1, 1, 0.8)}),
        style("studio", "Studio", "#EDEDEF", {blob("#FFFFFF", 0.5, 0, 0.8), blob("#D3D3D7", 0.5, 1.05, 0.8)}),
        style("noir", "Noir", "#0B0B0C", {blob("#4A4A50", 0.5, -0.05, 0.75), blob("#1C1C1F", 0.85, 1, 0.6)}),
        style("silver", "Silver", "#CFD0D3",
              {blob("#F7F7F8", 0.15, 0.15, 0.7), blob("#A9AAAF", 0.9, 0.95, 0.7)}),
        style("smoke", "Smoke", "#5A5A5F", {blob("#9A9AA0", 0.2, 0.1, 0.7), blob("#2A2A2E", 0.85, 0.9, 0.8)}),
    };
    return list;
}

const QList<BackgroundStyle>& BackgroundStyle::solids() {
    static const QList<BackgroundStyle> list = [] {
        QList<BackgroundStyle> result;
        for (const char* c :
             {"#FFFFFF", "#F2F2F7", "#1C1C1E", "#000000", "#FF6633", "#007AFF", "#34C759", "#AF52DE"}) {
            const QString colour = QString::fromLatin1(c);
            // The id carries the prefix that resolve() looks for. With no blobs, image() leaves
            // the flat fill as it is.
            result.append({QStringLiteral("solid:") + colour, colour, colour, {}});
        }
        return result;
    }();
    return list;
}

BackgroundStyle BackgroundStyle::resolve(const QString& background) {
    static const QString solid = QStringLiteral("solid:");
    if (background.startsWith(solid)) {
        // The colour text is taken as it stands and need not be among solids(): "solid:#123456"
        // gives a style whose name and base are "#123456".
        const QString colour = background.mid(solid.size());
        return {solid + colour, colour, colour, {}};
    }
    // Ids are compared exactly. A photo string such as "preset:monterey" matches none of them and
    // so draws as Light Wave.
    for (const BackgroundStyle& s : presets())
        if (s.id == background) return s;
    return presets().first();
}

QImage BackgroundStyle::image(QSize size) const {
    // A zero or negative side becomes one pixel, so the painter below gets a picture it can draw
    // on.
    const int w = std::max(size.width(), 1), h = std::max(size.height(), 1);
    // 16 bits per channel, so wide soft fades do not band before the picture is composited.
    QImage picture(w, h, QImage::Format_RGBX64);
    picture.fill(colorFromHex(base));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double longSide = std::max(w, h);
    // Blobs are painted in list order, so where two overlap the later one lies on top.
    for (const Blob& b : blobs) {
        // The radius follows the longer side alone, which keeps the spot a circle in any format.
        // In a 1000 by 500 picture a radius of 0.5 gives 1000 * 0.5 * 1.4 = 700 pixels.
        const double r = longSide * b.radius * 1.4;
        // Written as a negation so that NaN is skipped along with zero and negative radii.
        if (!(r > 0)) continue;
        const QPointF centre(w * b.x, h * b.y);
        QColor c = colorFromHex(b.color);
        QRadialGradient gradient(centre, r);
        gradient.setColorAt(0, c);
        // Only the alpha changes along the fade; keeping the same red, green and blue avoids a
        // dark rim. With an r of 700, the alpha falls to 0.55 at 315 pixels from the centre and to
        // 0 at 700.
        c.setAlphaF(0.55f);
        gradient.setColorAt(0.45, c);
        c.setAlphaF(0);
        gradient.setColorAt(1, c);
        gradient.setSpread(QGradient::PadSpread);
        painter.setBrush(gradient);
        // Only inside the end circle: nothing is drawn beyond it.
        painter.drawEllipse(centre, r, r);
    }
    painter.end();
    return picture;
}

// Takes in the fields that operator== compares, so equal blobs hash alike.
size_t qHash(const BackgroundStyle::Blob& blob, size_t seed) {
    return qHashMulti(seed, blob.x, blob.y, blob.color, blob.radius);
}

// Each blob's hash seeds the next, so the order of the blobs counts here as it does in operator==.
size_t qHash(const BackgroundStyle& style, size_t seed) {
    seed = qHashMulti(seed, style.id, style.name, style.base);
    for (const BackgroundStyle::Blob& b : style.blobs)
        seed = qHash(b, seed);
    return seed;
}

const QList<PhotoPreset>& PhotoPreset::all() {
    // Each name serves twice: "monterey" becomes the id "preset:monterey" and the file
    // "bg-monterey.jpg". Renaming an entry therefore needs its picture renamed too, and stored
    // projects stop matching it.
    static const QList<PhotoPreset> list = {
        {QStringLiteral("monterey"), QStringLiteral("Monterey")},
        {QStringLiteral("ventura"), QStringLiteral("Ventura")},
        {QStringLiteral("silk"), QStringLiteral("Silk")},
        {QStringLiteral("flare"), QStringLiteral("Flare")},
        {QStringLiteral("snow"), QStringLiteral("Snow")},
        {QStringLiteral("desert"), QStringLiteral("Desert")},
        {QStringLiteral("ember"), QStringLiteral("Ember")},
        {QStringLiteral("sage"), QStringLiteral("Sage")},
        {QStringLiteral("unity"), QStringLiteral("Unity")},
    };
    return list;
}

std::optional<PhotoPreset> PhotoPreset::preset(const QString& background) {
    // The prefix is part of the comparison, so a bare "monterey" finds nothing.
    for (const PhotoPreset& p : all())
        if (p.id() == background) return p;
    return std::nullopt;
}

QString PhotoPreset::imagePath(const QString& resourcesDir, const QString& name) {
    // The name becomes part of a file name: it must stay one path component.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return {};
    const QString file = QStringLiteral("bg-") + name + QStringLiteral(".jpg");
    // The first regular file wins; a folder that happens to have the name is passed over.
    for (const QString& candidate :
         {resourcesDir + QLatin1Char('/') + file, resourcesDir + QStringLiteral("/Backgrounds/") + file})
        if (QFileInfo(candidate).isFile()) return candidate;
    return {};
}

QString PhotoPreset::imagePath(const QString& name) {
    return imagePath(resourcesDir(), name);
}

const QStringList& randomBackgrounds() {
    static const QStringList pool = [] {
        QStringList result;
        for (const PhotoPreset& p : PhotoPreset::all())
            result.append(p.id());
        // These ids repeat those in presets() by hand. An id that no longer exists there would
        // still be drawn from the pool, and resolve() would then show the first preset for it.
        for (const char* id : {"light-wave", "deep-wave", "coral", "aurora", "ocean", "dusk", "lilac",
                               "sunrise", "sky", "peach"})
            result.append(QString::fromLatin1(id));
        return result;
    }();
    return pool;
}

} // namespace brisma
