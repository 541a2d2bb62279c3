// Device frame layers: the phone picture of one model, colour and screen variant prepared for one canvas.

#include "Cadrion/engine/Composer.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/CadrionProject.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace brisma {

namespace {

// The phone drawn when the catalogue has no entry (or an entry that cannot be measured).
constexpr int kBuiltInWidth = 1350;
constexpr int kBuiltInHeight = 2760;
// x, y, width and height of the screen opening from the picture's top-left corner. It sits
// centred: 72 + 1206 + 72 = 1350 and 69 + 2622 + 69 = 2760.
constexpr double kBuiltInHole[4] = {72, 69, 1206, 2622};
constexpr double kBuiltInRadius = 133;

// Sizes the editor can never produce are limited here, so a damaged document draws a sensible phone
// instead of a huge or inverted one; the document itself is left as it is.
double usableDeviceScale(double scale) {
    // Tested before the clamp because std::clamp passes a NaN through. An infinite scale also gets
    // 0.86, not the upper limit.
    if (!std::isfinite(scale)) return 0.86;
    return std::clamp(scale, 0.05, 2.0);
}

// The shortest decimal text that reads back to the same number, always with a fractional part.
QString shortestDecimal(double v) {
    // Used in the device key, where scales that differ in the last bit must give different texts.
    // 1 becomes "1.0"; the test for 'n' leaves "nan" and "inf" without a suffix.
    QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
        !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

QString wholePart(double v) {
    if (!std::isfinite(v)) return QStringLiteral("0");
    // The clamp keeps the value within qint64, since converting a double outside that range is
    // undefined.
    return QString::number(static_cast<qint64>(std::clamp(std::trunc(v), -9.0e18, 9.0e18)));
}

// Rounds the edges, not the size: x 10.3 with width 20.5 ends at 30.8, so the result runs from 10
// to 31 and is 21 wide.
QRectF roundedOut(const QRectF& r) {
    const double x0 = std::floor(r.left()), y0 = std::floor(r.top());
    const double x1 = std::ceil(r.right()), y1 = std::ceil(r.bottom());
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

} // namespace

// Call this before the first layer is made: it leaves cached layers in place, and their keys do
// not name the catalogue.
void Composer::useCatalogue(const BezelCatalogue& catalogue, const QString& resources) {
    catalogue_ = std::make_shared<const BezelCatalogue>(catalogue);
    catalogueResources_ = resources;
}

std::optional<BezelInfo> Composer::lookupBezel(const QString& model, const QString& color,
                                               const std::optional<QString>& screen) const {
    if (catalogue_) return catalogue_->lookup(model, color, screen);
    return BezelInfo::lookup(model, color, screen);
}

// An empty result means no picture; makeDeviceLayer then paints a plain body with the entry's own
// measures. Only the last suffix is dropped, so "a/b.c.png" gives "b.c".
QString Composer::bezelPicturePath(const BezelInfo& entry) const {
    const QString name = QFileInfo(entry.file).completeBaseName();
    // A name from the list is one path component: anything else names no picture of ours.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String("..") || name == QLatin1String("."))
        return {};
    if (catalogue_) return BezelInfo::resourcePath(catalogueResources_, name, QStringLiteral("png"));
    return BezelInfo::resourcePath(name, QStringLiteral("png"));
}

bool Composer::layerIsLandscape(const CadrionProject& project, const DevicePlacement& placement) {
    // Only a centred phone is turned; one placed by a rectangle stays upright in a landscape
    // project too.
    return placement.centred && project.device != CadrionProject::kDuoDevice && project.isLandscape();
}

// Must hold everything makeDeviceLayer takes from the project, placement and canvas, or a cached
// layer would be returned for settings it was not drawn with. The placement's width is left out
// because the layer takes its scale from the height alone.
QString Composer::deviceKey(const CadrionProject& project, QSize size, const QString& screen,
                            const DevicePlacement& placement, bool landscape) {
    const QString where = placement.centred ? QStringLiteral("centre")
                                            : wholePart(placement.rect.x()) + QLatin1Char(',') +
                                                  wholePart(placement.rect.y()) + QLatin1Char(',') +
                                                  wholePart(placement.rect.height());
    return project.device + QLatin1Char('|') + project.color + QLatin1Char('|') + screen + QLatin1Char('|') +
           where + QLatin1Char('|') + (landscape ? QStringLiteral("true") : QStringLiteral("false")) +
           QLatin1Char('|') + shortestDecimal(project.deviceScale) + QLatin1Char('|') +
           QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

DeviceLayer Composer::deviceLayer(const CadrionProject& project, QSize size, const QString& screen,
                                  const DevicePlacement& placement) {
    const bool landscape = layerIsLandscape(project, placement);
    const QString key = deviceKey(project, size, screen, placement, landscape);
    {
        // The lock covers the lookup and the insertion but not the drawing between them, so two
        // threads that miss together may both draw the layer. A hit is copied out while the lock
        // is held.
        std::lock_guard guard(lock);
        if (const DeviceLayer* hit = devices.find(key)) return *hit;
    }
    DeviceLayer layer = makeDeviceLayer(project, size, screen, placement, landscape);
    std::lock_guard guard(lock);
    devices.insert(key, layer);
    return layer;
}

Picture Composer::place(const Picture& picture, bool landscape, QPointF at) {
    Picture p = picture;
    // The turn can leave the picture away from the origin; moving it back first makes `at` mean
    // the same corner for upright and turned pictures.
    if (landscape) p = p.quarterTurned(1).movedTo({0, 0});
    return p.translated(at.x(), at.y());
}

// Looks for opaque pixels inside the transparent opening: down its middle column for the island's
// rows, then sideways along the island's middle row. The result is in fractions of the hole with y
// from the top, so it holds at any scale.
std::optional<QRectF> Composer::findIsland(const QImage& frame, const QRectF& hole) {
    if (frame.isNull()) return std::nullopt;
    const QImage alpha = frame.convertToFormat(QImage::Format_Alpha8);
    if (alpha.isNull()) return std::nullopt;
    const int width = alpha.width(), height = alpha.height();
    const double hx = hole.x(), hy = hole.y(), hw = hole.width(), hh = hole.height();
    // Written as a negation so that NaN sizes fail too. The sum is finite only when all four
    // values are, which the casts to int below need.
    if (!(hw > 0 && hh > 0) || !std::isfinite(hx + hy + hw + hh)) return std::nullopt;

    // Every read stays inside the picture, whatever the list claims about it.
    auto isIsland = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        return alpha.constScanLine(y)[x] > 200;
    };

    const int column = int(hx + hw / 2);
    // Two rows are skipped to get past the frame's edge, and the scan stops at 12 % of the hole's
    // height. A hole at y 69, 2622 high, is searched from row 71 to row 382.
    const int r0 = std::max(0, int(hy) + 2);
    const int r1 = std::min(height, int(hy + 0.12 * hh));
    if (r0 >= r1 || column < 0 || column >= width) return std::nullopt;

    int top = -1, bottom = -1;
    for (int row = r0; row < r1; ++row) {
        const bool inside = isIsland(column, row);
        if (top < 0) {
            if (inside) top = row;
        } else if (!inside) {
            bottom = row - 1;
            break;
        }
    }
    // An island still open at the end of the scan has no bottom and is refused, as is one a single
    // row high.
    if (top < 0 || bottom < 0 || bottom <= top) return std::nullopt;

    const int middle = (top + bottom) / 2;
    int left = column, right = column;
    while (left > int(hx) && isIsland(left, middle))
        --left;
    while (right < int(hx + hw) && isIsland(right, middle))
        ++right;
    // The sideways walks stop on the first clear pixel, outside the island, while top and bottom
    // lie inside it. With left 99 and right 200 the island is pixels 100 to 199, hence −1 for the
    // width and +1 for the height.
    return QRectF((left + 1 - hx) / hw, (top - hy) / hh, (right - left - 1) / hw, (bottom - top + 1) / hh);
}

// Picks the measures, finds one scale k and a lower-left corner, then draws bezel and mask upright
// and leaves the turn to place(). The bezel, the mask and the screen rectangle use the same k and
// corner, which keeps them in register.
DeviceLayer Composer::makeDeviceLayer(const CadrionProject& project, QSize size, const QString& screen,
                                      const DevicePlacement& placement, bool landscape) const {
    const double W = size.width(), H = size.height();

    std::optional<BezelInfo> entry =
        lookupBezel(project.device, project.color, screen.isEmpty() ? std::nullopt : std::optional(screen));
    if (entry && !entry->isMeasurable()) entry.reset();

    double bw = kBuiltInWidth, bh = kBuiltInHeight;
    double hx = kBuiltInHole[0], hy = kBuiltInHole[1], hw = kBuiltInHole[2], hh = kBuiltInHole[3];
    double radius = kBuiltInRadius;
    QImage frame;
    if (entry) {
        bw = entry->width;
        bh = entry->height;
        hx = entry->hole[0];
        hy = entry->hole[1];
        hw = entry->hole[2];
        hh = entry->hole[3];
        radius = entry->radius;
        const QString path = bezelPicturePath(*entry);
        if (!path.isEmpty()) {
            QImageReader reader(path, "png");
            frame = reader.read();
            // The list's coordinates hold for a picture of the listed size; one that differs is brought to
            // it.
            if (!frame.isNull() && frame.size() != QSize(entry->width, entry->height))
                frame = frame.scaled(entry->width, entry->height, Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
        }
    }

    // Scale and bottom-left corner of the picture on the canvas.
    double k = 1, pw = 0, ph = 0, x0 = 0, y0 = 0;
    if (placement.centred) {
        const double scale = usableDeviceScale(project.deviceScale);
        const double shownW = landscape ? bh : bw, shownH = landscape ? bw : bh;
        // The smaller ratio wins, so neither side exceeds its share of the canvas. For 1350 × 2760
        // at 0.86 on 1080 × 1920 the ratios are 928.8 / 1350 = 0.688 and about 0.598, and the
        // height decides.
        k = std::min(W * scale / shownW, H * scale / shownH);
        pw = nearest(bw * k);
        ph = nearest(bh * k);
        const double coveredW = landscape ? ph : pw, coveredH = landscape ? pw : ph;
        x0 = nearest((W - coveredW) / 2);
        y0 = nearest((H - coveredH) / 2);
    } else {
        const double height =
            std::isfinite(placement.rect.height()) ? std::max(0.0, placement.rect.height()) : 0;
        // The height alone sets the scale and the width follows from the picture's proportions.
        // The cap bounds the images allocated below.
        k = std::min(height, 16384.0) / bh;
        pw = nearest(bw * k);
        ph = nearest(bh * k);
        x0 = nearest(placement.rect.x());
        // The placement counts y from the canvas top, the layer from the bottom: y 100 and a
        // height of 800 on a 1920 canvas give 1020.
        y0 = nearest(H - placement.rect.y() - ph);
    }
    // A very small phone can round to zero, and a QImage without width or height is null and
    // cannot be painted on.
    pw = std::max(pw, 1.0);
    ph = std::max(ph, 1.0);

    DeviceLayer layer;

    // Screen rectangle (y up inside the picture), turned with it when landscape.
    const QRectF opening(k * hx, k * (bh - hy - hh), k * hw, k * hh);
    const QRectF s = roundedOut(opening);
    // A point (x, y) goes to (ph − y, x), so the phone's top edge comes to lie on the left. This
    // must agree with the turn in place(), or the screen would part from its bezel.
    const QRectF turned = landscape ? QRectF(ph - s.bottom(), s.left(), s.height(), s.width()) : s;
    layer.screen = turned.translated(x0, y0);

    // Frame picture.
    QImage bezel(int(pw), int(ph), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it is cleared before anything is painted.
    bezel.fill(Qt::transparent);
    if (!frame.isNull()) {
        // Area-averaged shrinking keeps thin edge highlights crisp instead of aliased.
        const QImage scaledFrame =
            frame.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                .scaled(int(pw), int(ph), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter p(&bezel);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, scaledFrame);
    } else {
        // Without a picture a plain body is painted, in image rows from the top, so hy is used
        // here without the flip made for the opening.
        QPainter p(&bezel);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QPainterPath body;
        addContinuousRoundedRect(body, QRectF(0, 0, pw, ph), (radius + 60) * k);
        p.fillPath(body, QColor::fromRgbF(0.08f, 0.08f, 0.08f, 1.0f));
        // Clear makes the opening transparent whatever the brush colour. SourceOver has to be
        // restored before the pill, or the pill would be erased instead of painted.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        QPainterPath hole;
        addContinuousRoundedRect(hole, QRectF(k * hx, k * hy, k * hw, k * hh), radius * k);
        p.fillPath(hole, Qt::black);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        QPainterPath pill;
        // Centred across the opening: it starts 186 units left of the middle and is 372 wide. The
        // radius of 55.5 is half the height of 111, which makes the ends round.
        pill.addRoundedRect(QRectF(k * (hx + hw / 2) - 186 * k, k * hy + 33 * k, 372 * k, 111 * k), 55.5 * k,
                            55.5 * k);
        p.fillPath(pill, Qt::black);
    }
    layer.bezel = bake(place(Picture::fromImage(bezel), landscape, {x0, y0}));

    // Mask of the screen's rounded shape, drawn in the whole-pixel rectangle before the turn; the opening
    // keeps its sub-pixel place inside it so the mask meets the frame's edge exactly.
    QImage mask(std::max(1, int(s.width())), std::max(1, int(s.height())),
                QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Image rows run downwards, so the vertical shift is the distance between the two top
        // edges: an opening that ends at 30.8 inside a rectangle that ends at 31 starts 0.2 down.
        p.translate(opening.left() - s.left(), s.bottom() - opening.bottom());
        QPainterPath shape;
        if (entry) {
            shape = entry->screenPath(k);
            // Keeps overlapping parts of the path filled, where Qt's default odd-even rule could
            // leave a hole.
            shape.setFillRule(Qt::WindingFill);
        } else {
            addContinuousRoundedRect(shape, QRectF(0, 0, k * hw, k * hh), radius * k);
        }
        p.fillPath(shape, Qt::white);
    }
    // layer.screen already includes the turn and the corner x0, y0, so they are not added again.
    layer.mask = bake(place(Picture::fromImage(mask), landscape, layer.screen.topLeft()));

    // Camera island.
    std::optional<QRectF> island;
    // Searches the picture at its listed size, not the scaled bezel, so the hole's coordinates
    // apply directly. A painted body has no such picture and takes the default island.
    if (!frame.isNull()) island = findIsland(frame, QRectF(hx, hy, hw, hh));
    layer.island = island.value_or(kDefaultIsland);
    return layer;
}

} // namespace brisma
