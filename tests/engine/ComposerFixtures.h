#pragma once

// Small fixtures for the Composer's tests: a catalogue of drawn frame pictures in a temporary folder,
// synthetic recordings and pixel readers.

#include "Cadrion/engine/Composer.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/CadrionProject.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace brisma::testing {

// A frame picture: dark body, transparent opening, an opaque black pill at the top of the opening.
inline QImage drawFrame(int width, int height, QRect hole, double radius, QRect pill) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QPainterPath body;
    body.addRoundedRect(QRectF(0, 0, width, height), radius + 20, radius + 20);
    p.fillPath(body, QColor(40, 40, 44));
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    QPainterPath opening;
    opening.addRoundedRect(QRectF(hole), radius, radius);
    p.fillPath(opening, Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!pill.isEmpty()) p.fillRect(pill, Qt::black);
    return image;
}

inline BezelInfo entry(const QString& file, const QString& model, const QString& color, int w, int h,
                       QRect hole, double radius, std::optional<QString> screen = std::nullopt) {
    BezelInfo b;
    b.file = file + QStringLiteral(".png");
    b.model = model;
    b.color = color;
    b.width = w;
    b.height = h;
    b.hole = {hole.x(), hole.y(), hole.width(), hole.height()};
    b.radius = radius;
    b.screen = std::move(screen);
    return b;
}

// A catalogue of three flat phones and one foldable cover screen, pictures written into a temporary folder.
class FixtureCatalogue {
public:
    FixtureCatalogue() {
        add(entry("phone", "iPhone 17 Pro", "Cosmic Orange", 500, 1000, QRect(25, 25, 450, 950), 60),
            QRect(200, 40, 100, 24));
        add(entry("air", "iPhone Air", "Sky Blue", 480, 1020, QRect(20, 20, 440, 980), 70),
            QRect(190, 34, 100, 26));
        add(entry("duo-cover", "iPhone Duo", "Black", 900, 700, QRect(30, 30, 840, 640), 40,
                  QStringLiteral("cover")),
            QRect());
    }
    void add(const BezelInfo& e, QRect pill) {
        entries.append(e);
        const QRect hole(e.hole[0], e.hole[1], e.hole[2], e.hole[3]);
        drawFrame(e.width, e.height, hole, e.radius, pill).save(dir.filePath(e.file));
    }
    void install(Composer& composer) const { composer.useCatalogue(BezelCatalogue(entries), dir.path()); }

    QTemporaryDir dir;
    QList<BezelInfo> entries;
};

inline CadrionProject project(const QString& device = QStringLiteral("iPhone 17 Pro"),
                              const QString& color = QStringLiteral("Cosmic Orange")) {
    CadrionProject p;
    p.device = device;
    p.color = color;
    p.background = QStringLiteral("solid:#336699");
    p.cleanStatusBar = false;
    return p;
}

// A recording frame: a colour field with a red band across its middle (a 32nd of its height).
inline Picture recording(int w, int h, QColor fill = QColor(30, 160, 90)) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    QPainter p(&image);
    const int band = std::max(1, h / 32);
    p.fillRect(QRect(0, (h - band) / 2, w, band), Qt::red);
    return Picture::fromImage(image);
}

// One pixel of a picture in the y-up space, straight 8-bit colour.
inline QColor pixel(const Picture& picture, int x, int y) {
    const QImage image = picture.toImage(QRect(x, y, 1, 1));
    return QColor::fromRgba(image.convertToFormat(QImage::Format_ARGB32).pixel(0, 0));
}

// The region rendered as a comparable image.
inline QImage render(const Picture& picture, QSize size) {
    return picture.toImage(QRect(QPoint(0, 0), size)).convertToFormat(QImage::Format_ARGB32);
}

// The frame with nothing baked: the device over the background, a zoom magnifying the pair.
inline Picture composedWhole(Composer& composer, const CadrionProject& p, double t, QSize canvas,
                             const Picture& main, const std::optional<PreviewMove>& move) {
    const Picture front = composer.foreground(main, {}, p, t, canvas, move);
    const Picture back = composer.background(p, canvas);
    const std::optional<ZoomState> z = Composer::zoom(p, t);
    if (!z || std::abs(z->scale - 1) <= 0.001) return front.over(back).cropped(QRectF(QPointF(), canvas));
    const double a = canvas.width() * z->x, b = canvas.height() * (1 - z->y);
    const QTransform m = QTransform::fromTranslate(-a, -b) * QTransform::fromScale(z->scale, z->scale) *
                         QTransform::fromTranslate(a, b);
    const Picture zoomed =
        z->includesBackground ? front.over(back).transformed(m) : front.transformed(m).over(back);
    return zoomed.cropped(QRectF(QPointF(), canvas));
}

// How far two frames differ: the largest difference of a channel, in levels, and how many pixels differ.
struct Difference {
    int largest = 0;
    int pixels = 0;
};

inline Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.largest = std::max(d.largest, most);
            d.pixels += most > 0;
        }
    return d;
}

// The frame's live rectangle rendered and pasted over its still, as an export takes it. The rectangle must
// hold whole 4:2:0 chroma blocks and lie on the canvas.
inline QImage pastedOverStill(const Composer::LayeredFrame& layered, QSize canvas,
                              const RenderOptions& options) {
    const QRect& live = layered.live;
    EXPECT_TRUE(live.x() % 2 == 0 && live.y() % 2 == 0 && live.width() % 2 == 0 && live.height() % 2 == 0)
        << "4:2:0 chroma blocks must lie wholly inside or outside";
    EXPECT_TRUE(QRect(QPoint(0, 0), canvas).contains(live));
    const QImage part = layered.frame.toImage(
        QRect(live.x(), canvas.height() - live.bottom() - 1, live.width(), live.height()), false, options);
    QImage pasted = layered.still.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (!QRect(QPoint(0, 0), canvas).contains(live) || part.isNull()) return pasted;
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(pasted.scanLine(live.y() + y) + 4 * live.x(), part.constScanLine(y),
                    size_t(4 * part.width()));
    return pasted;
}

} // namespace brisma::testing
