/*
 * Loads the device-frame list from JSON, answers lookups over it and builds the outline of a
 * frame's screen. fromResources() finds and reads the file, fromJson() decodes it entry by entry,
 * and only entries that pass isMeasurable() are kept, which is what screenPath() relies on before
 * it indexes into their lists. The static functions of BezelInfo forward to one shared
 * BezelCatalogue, created on first use and constant from then on. Corner drawing stands apart from
 * the catalogue and works on any rectangle.
 */
#include "Cadrion/model/BezelInfo.h"

#include "Cadrion/model/Formatting.h"
#include "Cadrion/model/Resources.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace brisma {

namespace {

// The continuous corner: three cubic segments whose curvature rises from the straight edge and falls back
// into the next one, reaching 1.52866 radii along each edge. Points are (back along the incoming edge,
// forward along the outgoing edge) in radii, measured from the sharp corner.
constexpr double kCornerReach = 1.52866483;
struct CornerPoint {
    double a, b;
};
// Each group of three is two control points and an end point. The start, (kCornerReach, 0), is not
// listed because the path must already be there. The second half mirrors the first with a and b
// swapped, which makes the corner symmetric.
constexpr CornerPoint kCorner[9] = {
    {1.08849296, 0.0},        {0.86840694, 0.0},        {0.63149399, 0.07491100},
    {0.37282383, 0.16905585}, {0.16905585, 0.37282383}, {0.07491100, 0.63149399},
    {0.0, 0.86840694},        {0.0, 1.08849296},        {0.0, kCornerReach},
};

// `in` and `out` are unit vectors along the two edges, in drawing direction. The path's current
// point must be kCornerReach * r before the corner. For a corner at (100, 0) with r = 10, going
// right and then down, the curve ends near (100, 15.29). With r = 0 all points fall on the corner,
// which stays sharp.
void addCorner(QPainterPath& path, QPointF corner, QPointF in, QPointF out, double r) {
    auto at = [&](const CornerPoint& p) { return corner - in * (p.a * r) + out * (p.b * r); };
    for (int i = 0; i < 9; i += 3)
        path.cubicTo(at(kCorner[i]), at(kCorner[i + 1]), at(kCorner[i + 2]));
}

// JSON numbers arrive as doubles, so 12.0 passes and 12.5 does not. The range check matters
// because toInt() would quietly give 0 for a number that does not fit an int.
bool isInteger(const QJsonValue& v) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    return std::isfinite(d) && std::floor(d) == d && d >= double(std::numeric_limits<int>::min()) &&
           d <= double(std::numeric_limits<int>::max());
}

// One entry as the JSON decoder reads it: every required key present with its type, the optional ones
// absent, null or of their type. Unknown keys are ignored.
std::optional<BezelInfo> decodeEntry(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    BezelInfo b;
    for (auto [key, field] : {std::pair{"file", &b.file}, {"model", &b.model}, {"color", &b.color}}) {
        // A missing key reads as undefined, which is not a string, so it fails in the same way as
        // a wrong type.
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString()) return std::nullopt;
        *field = v.toString();
    }
    for (auto [key, field] : {std::pair{"width", &b.width}, {"height", &b.height}}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!isInteger(v)) return std::nullopt;
        *field = v.toInt();
    }
    const QJsonValue hole = o.value(QLatin1String("hole"));
    if (!hole.isArray()) return std::nullopt;
    // The number of values is not checked here. A list that is too short decodes, and
    // isMeasurable() then drops this one entry instead of the whole catalogue being emptied.
    for (const QJsonValue& v : hole.toArray()) {
        if (!isInteger(v)) return std::nullopt;
        b.hole.append(v.toInt());
    }
    const QJsonValue radius = o.value(QLatin1String("radius"));
    if (!radius.isDouble()) return std::nullopt;
    b.radius = radius.toDouble();

    const QJsonValue screen = o.value(QLatin1String("screen"));
    if (screen.isString())
        b.screen = screen.toString();
    else if (!screen.isUndefined() && !screen.isNull())
        return std::nullopt;
    const QJsonValue radii = o.value(QLatin1String("radii"));
    if (radii.isArray()) {
        QList<double> list;
        for (const QJsonValue& v : radii.toArray()) {
            if (!v.isDouble()) return std::nullopt;
            list.append(v.toDouble());
        }
        b.radii = list;
    } else if (!radii.isUndefined() && !radii.isNull()) {
        return std::nullopt;
    }
    return b;
}

const QHash<QString, QString>& swatches() {
    static const QHash<QString, QString> table = {
        {QStringLiteral("Cosmic Orange"), QStringLiteral("#E2752F")},
        {QStringLiteral("Deep Blue"), QStringLiteral("#2E3A52")},
        {QStringLiteral("Silver"), QStringLiteral("#D9D9DB")},
        {QStringLiteral("Burgundy"), QStringLiteral("#5E2230")},
        {QStringLiteral("Glacier"), QStringLiteral("#C9D6DF")},
        {QStringLiteral("Black"), QStringLiteral("#2A2A2C")},
        {QStringLiteral("White"), QStringLiteral("#EDEDEB")},
        {QStringLiteral("Mist Blue"), QStringLiteral("#A9BFD6")},
        {QStringLiteral("Sage"), QStringLiteral("#A9B59C")},
        {QStringLiteral("Lavender"), QStringLiteral("#C9B9DD")},
        {QStringLiteral("Space Black"), QStringLiteral("#1F1F21")},
        {QStringLiteral("Cloud White"), QStringLiteral("#F2F1EE")},
        {QStringLiteral("Light Gold"), QStringLiteral("#E8D9BE")},
        {QStringLiteral("Sky Blue"), QStringLiteral("#BFD5E8")},
        {QStringLiteral("Star White"), QStringLiteral("#ECEAE3")},
        {QStringLiteral("Night Sky"), QStringLiteral("#1E2B38")},
    };
    return table;
}

} // namespace

void addContinuousRoundedRect(QPainterPath& path, const QRectF& rect, double topLeft, double topRight,
                              double bottomRight, double bottomLeft) {
    // A corner may take at most half of either side it touches.
    const double limit = std::min(rect.width(), rect.height()) / 2 / kCornerReach;
    // In a 100 by 60 rectangle the limit is 30 / 1.52866, about 19.6, so a radius of 40 is cut to
    // that. The inner max keeps the upper bound from falling below the lower one for a rectangle
    // of negative size, which std::clamp does not allow.
    auto clampRadius = [&](double r) { return std::clamp(r, 0.0, std::max(limit, 0.0)); };
    const double tl = clampRadius(topLeft), tr = clampRadius(topRight);
    const double br = clampRadius(bottomRight), bl = clampRadius(bottomLeft);
    const double x0 = rect.left(), y0 = rect.top(), x1 = rect.right(), y1 = rect.bottom();
    const QPointF right(1, 0), down(0, 1), left(-1, 0), up(0, -1);

    // Runs clockwise from the top edge. Each line stops exactly where the next corner curve
    // begins, so the lines and addCorner() calls must keep this order and use matching radii.
    path.moveTo(x0 + tl * kCornerReach, y0);
    path.lineTo(x1 - tr * kCornerReach, y0);
    addCorner(path, {x1, y0}, right, down, tr);
    path.lineTo(x1, y1 - br * kCornerReach);
    addCorner(path, {x1, y1}, down, left, br);
    path.lineTo(x0 + bl * kCornerReach, y1);
    addCorner(path, {x0, y1}, left, up, bl);
    path.lineTo(x0, y0 + tl * kCornerReach);
    addCorner(path, {x0, y0}, up, right, tl);
    path.closeSubpath();
}

bool BezelInfo::isMeasurable() const {
    // screenPath() reads hole[2], hole[3] and four radii without further checks, so these minimum
    // sizes must not be loosened. Values beyond the fourth are ignored.
    return hole.size() >= 4 && (!radii || radii->size() >= 4) && width > 0 && height > 0;
}

QPainterPath BezelInfo::screenPath(double scale) const {
    QPainterPath path;
    if (!isMeasurable()) return path;
    // The single radius serves all four corners unless the entry lists its own.
    double r[4] = {radius, radius, radius, radius};
    if (radii)
        for (int i = 0; i < 4; ++i)
            r[i] = (*radii)[i];
    for (double& v : r)
        v *= scale;
    // The opening's x and y are left out because the path starts at the screen's own corner. An
    // opening of {50, 40, 400, 800} with radius 60 at scale 0.5 becomes a 200 by 400 rectangle at
    // the origin with radius 30.
    addContinuousRoundedRect(path, QRectF(0, 0, scale * hole[2], scale * hole[3]), r[0], r[1], r[2], r[3]);
    return path;
}

QString BezelInfo::resourcePath(const QString& dir, const QString& name, const QString& ext) {
    // Names come from the list: each must stay one path component inside the folder.
    for (const QString& part : {name, ext})
        if (part.contains(QLatin1Char('/')) || part.contains(QLatin1Char('\\'))) return {};
    if (name.isEmpty() || name == QLatin1String("..")) return {};
    const QString file = name + QLatin1Char('.') + ext;
    for (const QString& candidate : {dir + QLatin1Char('/') + file, dir + QStringLiteral("/Bezels/") + file})
        if (QFileInfo(candidate).isFile()) return candidate;
    return {};
}

QString BezelInfo::resourcePath(const QString& name, const QString& ext) {
    return resourcePath(resourcesDir(), name, ext);
}

// With three entries of which one has a hole of two values, the result has two entries and
// *rejected is 1. If decoding fails part way, the catalogue is empty and *rejected keeps the count
// reached so far.
BezelCatalogue BezelCatalogue::fromJson(const QByteArray& json, int* rejected) {
    if (rejected) *rejected = 0;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
    QList<BezelInfo> entries;
    for (const QJsonValue& value : doc.array()) {
        std::optional<BezelInfo> entry = decodeEntry(value);
        if (!entry) return {};
        if (!entry->isMeasurable()) {
            if (rejected) ++*rejected;
            qWarning("Device frame \"%s\" has no usable screen opening and is left out.",
                     qPrintable(entry->file));
            continue;
        }
        entries.append(std::move(*entry));
    }
    return BezelCatalogue(std::move(entries));
}

BezelCatalogue BezelCatalogue::fromResources(const QString& dir) {
    const QString path = BezelInfo::resourcePath(dir, QStringLiteral("bezels"), QStringLiteral("json"));
    if (path.isEmpty()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return fromJson(file.readAll());
}

// Tries ever looser matches: model, colour and screen; then the first entry of that model and
// screen; then the model on any screen; then the first entry of the list.
std::optional<BezelInfo> BezelCatalogue::lookup(const QString& model, const QString& color,
                                                const std::optional<QString>& screen) const {
    if (entries_.isEmpty()) return std::nullopt;
    std::optional<QString> wanted;
    // The screen counts for this model alone and defaults to "cover". For other models the
    // argument is ignored.
    if (model == QLatin1String("iPhone Duo")) wanted = screen.value_or(QStringLiteral("cover"));

    const BezelInfo* firstCandidate = nullptr;
    for (const BezelInfo& b : entries_) {
        if (b.model != model || (wanted && b.screen != wanted)) continue;
        if (b.color == color) return b;
        // Remembers the first entry that differs only in colour, so one pass serves both of the
        // closest matches.
        if (!firstCandidate) firstCandidate = &b;
    }
    if (firstCandidate) return *firstCandidate;
    // Can only find something when a screen was wanted and the model has no picture of it; without
    // that filter the loop above has already seen each entry of the model.
    for (const BezelInfo& b : entries_)
        if (b.model == model) return b;
    return entries_.first();
}

QStringList BezelCatalogue::colors(const QString& model) const {
    QStringList result;
    // Keeps the order of first appearance and drops repeats, since one colour may occur with
    // several screens.
    for (const BezelInfo& b : entries_)
        if (b.model == model && !result.contains(b.color)) result.append(b.color);
    return result;
}

QStringList BezelCatalogue::models() const {
    QSet<QString> present;
    for (const BezelInfo& b : entries_)
        present.insert(b.model);
    QStringList result;
    // remove() both tests for the model and takes it out, so what stays in the set is the models
    // without a fixed place. A list with "Zeta", "iPhone Air" and "Alpha" gives iPhone Air, Alpha,
    // Zeta.
    for (const QString& m : BezelInfo::preferredModels())
        if (present.remove(m)) result.append(m);
    QStringList rest(present.begin(), present.end());
    // QSet has no stable order, so without sorting the tail could change from run to run.
    std::sort(rest.begin(), rest.end());
    return result + rest;
}

namespace {
// An empty catalogue is kept as well: when loading fails, it is not tried again during the life of
// the process.
const BezelCatalogue& shared() {
    // A function-local static: C++ guarantees one thread-safe initialisation.
    static const BezelCatalogue catalogue = BezelCatalogue::fromResources(resourcesDir());
    return catalogue;
}
} // namespace

const QList<BezelInfo>& BezelInfo::all() {
    return shared().entries();
}

std::optional<BezelInfo> BezelInfo::lookup(const QString& model, const QString& color,
                                           const std::optional<QString>& screen) {
    return shared().lookup(model, color, screen);
}

QStringList BezelInfo::colors(const QString& model) {
    return shared().colors(model);
}

QStringList BezelInfo::models() {
    return shared().models();
}

const QStringList& BezelInfo::preferredModels() {
    static const QStringList list = {
        QStringLiteral("iPhone 17 Pro"), QStringLiteral("iPhone 17 Pro Max"),
        QStringLiteral("iPhone Air"),    QStringLiteral("iPhone 17"),
        QStringLiteral("iPhone 18 Pro"), QStringLiteral("iPhone 18 Pro Max"),
        QStringLiteral("iPhone Duo"),
    };
    return list;
}

QColor deviceColorSwatch(const QString& name) {
    return colorFromHex(swatches().value(name, QStringLiteral("#888888")));
}

} // namespace brisma
