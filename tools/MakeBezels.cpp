// Draws the device-frame pictures and their list, "bezels.json", into the given folder. Run by the build;
// deterministic (no randomness, fixed geometry), one picture per thread.
//
//   brisma_make_bezels <out-folder>                       frames and list
//   brisma_make_bezels --contact-sheet <bezels-folder> <file.png>   every frame over a test screen

#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/Fonts.h"
#include "Cadrion/model/Formatting.h"

#include <QConicalGradient>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace brisma;

namespace {

enum class Side { Left, Right, Top, Bottom };

struct Button {
    Side side;
    double start; // distance of its first end from the body's top (sides) or left (top/bottom) edge
    double length;
    double protrude;
    bool sapphire = false; // the flush camera control: glass in a thin metal ring
};

enum class Camera { Island, PunchHole };

struct Frame {
    QString file, model, color;
    std::optional<QString> screen;
    QSize size;        // picture
    QRectF body;       // outline of the body in the picture
    double bodyRadius; // continuous corners
    QRect hole;        // screen opening
    double holeRadius;
    double band; // width of the metal band seen from the front
    QList<Button> buttons;
    Camera camera = Camera::Island;
    QColor metal;
    double seamX = -1; // the hinge line of the foldable, when the picture shows one
    // Corner radius of each half where it meets the hinge. Folded shut, these are the closed device's
    // corners on its hinge side, so both open pictures share them and the halves stack without a step.
    double hingeRadius = 0;
    bool backWithCover =
        false;           // back of the open foldable: camera on the left half, cover screen on the right
    double cameraX = -1; // centre of the front camera, when it is not above the middle of the opening
};

// Colour helpers. Shading is done as mixes toward black and white, which keeps each colour's hue in both
// its shadows and its highlights the way anodised and painted metal look.
QColor mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
QColor shade(const QColor& base, double f) {
    // Dark metals need stronger highlights to read as metal at all.
    const double lightness = 0.299 * base.redF() + 0.587 * base.greenF() + 0.114 * base.blueF();
    if (f >= 0) return mix(base, QColor(255, 255, 255), f * (0.55 + 0.25 * (1 - lightness)));
    return mix(base, QColor(4, 4, 6), -f * (0.85 - 0.2 * (1 - lightness)));
}

QPainterPath continuous(const QRectF& r, double radius) {
    QPainterPath p;
    addContinuousRoundedRect(p, r, radius);
    return p;
}

// One half of the open foldable (the left one or the right one), inset by `inset`: its outer corners are
// the body's, those on the hinge side the tighter hinge corners.
QPainterPath halfPath(const Frame& f, bool right, double inset) {
    const QRectF b = f.body.adjusted(inset, inset, -inset, -inset);
    const double outer = std::max(f.bodyRadius - inset, 0.0), hinge = std::max(f.hingeRadius - inset, 0.0);
    QPainterPath p;
    if (right)
        addContinuousRoundedRect(p, QRectF(QPointF(f.seamX, b.top()), b.bottomRight()), hinge, outer, outer,
                                 hinge);
    else
        addContinuousRoundedRect(p, QRectF(b.topLeft(), QPointF(f.seamX, b.bottom())), outer, hinge, hinge,
                                 outer);
    return p;
}

// The outlines that carry the metal band. The open front is one band round both halves, dipping into the
// hinge; the open back shows each half's own rim, so the cover half keeps its band along the hinge (its
// outer edge once folded) and the two rims side by side read as the hinge spine.
QList<QPainterPath> bandOutlines(const Frame& f) {
    if (f.backWithCover) return {halfPath(f, false, 0), halfPath(f, true, 0)};
    if (f.seamX <= 0 || f.hingeRadius <= 0) return {continuous(f.body, f.bodyRadius)};
    return {halfPath(f, false, 0).united(halfPath(f, true, 0)).simplified()};
}

// Light falls from the upper left: surfaces turned that way are brighter, those turned away darker, with
// narrow glints where the band rounds the top-left and bottom-right corners.
double lightAt(double angleDeg, double cornerAngle) {
    const double pi = 3.14159265358979;
    auto gauss = [](double d, double w) { return std::exp(-(d * d) / (2 * w * w)); };
    auto dist = [](double a, double b) {
        double d = std::fmod(std::abs(a - b), 360.0);
        return d > 180 ? 360 - d : d;
    };
    double g = 0.2 * std::cos((angleDeg - 135) * pi / 180);
    g += 0.35 * gauss(dist(angleDeg, 180 - cornerAngle), 6);  // top-left corner
    g += 0.35 * gauss(dist(angleDeg, 360 - cornerAngle), 6);  // bottom-right corner
    g += 0.18 * gauss(dist(angleDeg, cornerAngle), 9);        // top-right corner, a softer one
    g -= 0.12 * gauss(dist(angleDeg, 180 + cornerAngle), 20); // bottom-left lies in shade
    return g;
}

QConicalGradient litGradient(const QRectF& body, const QColor& base, double f, double alpha = 1) {
    const double cornerAngle = std::atan2(body.height(), body.width()) * 180 / 3.14159265358979;
    QConicalGradient g(body.center(), 0);
    for (int i = 0; i <= 72; ++i) {
        const double a = i * 5.0;
        QColor c = shade(base, f + lightAt(a, cornerAngle));
        c.setAlphaF(float(alpha));
        g.setColorAt(i / 72.0, c);
    }
    return g;
}

// Cross-section of the band from its outer silhouette (0) to the glass (1), as shading amounts.
double bandProfile(double t) {
    static const double xs[] = {0.00, 0.05, 0.13, 0.22, 0.40, 0.62, 0.74, 0.80, 0.88, 0.95, 1.00};
    static const double fs[] = {-0.80, -0.30, 0.50, 0.22, 0.00, -0.16, 0.10, 0.42, -0.05, -0.65, -0.85};
    for (int i = 1; i < 11; ++i)
        if (t <= xs[i]) {
            const double u = (t - xs[i - 1]) / (xs[i] - xs[i - 1]);
            const double s = u * u * (3 - 2 * u);
            return fs[i - 1] + (fs[i] - fs[i - 1]) * s;
        }
    return fs[10];
}

QRectF buttonRect(const QRectF& body, const Button& b) {
    switch (b.side) {
    case Side::Left:
        return {body.left() - b.protrude, body.top() + b.start, b.protrude + 6, b.length};
    case Side::Right:
        return {body.right() - 6, body.top() + b.start, b.protrude + 6, b.length};
    case Side::Top:
        return {body.left() + b.start, body.top() - b.protrude, b.length, b.protrude + 6};
    case Side::Bottom:
        return {body.left() + b.start, body.bottom() - 6, b.length, b.protrude + 6};
    }
    return {};
}

void drawButton(QPainter& p, const Frame& f, const Button& b) {
    const QRectF r = buttonRect(f.body, b);
    const bool vertical = b.side == Side::Left || b.side == Side::Right;
    const double radius = std::min(r.width(), r.height()) / 2;
    // Across the protrusion: darker where it leaves the body, lit on its outer face, dark at its rim.
    QPointF from, to;
    switch (b.side) {
    case Side::Left:
        from = {r.right(), 0}, to = {r.left(), 0};
        break;
    case Side::Right:
        from = {r.left(), 0}, to = {r.right(), 0};
        break;
    case Side::Top:
        from = {0, r.bottom()}, to = {0, r.top()};
        break;
    case Side::Bottom:
        from = {0, r.top()}, to = {0, r.bottom()};
        break;
    }
    const double lit = (b.side == Side::Left || b.side == Side::Top) ? 0.18 : -0.08;
    QLinearGradient across(from, to);
    const QColor base = b.sapphire ? mix(f.metal, QColor(20, 22, 26), 0.7) : f.metal;
    across.setColorAt(0.0, shade(base, -0.55));
    across.setColorAt(0.45, shade(base, -0.1 + lit));
    across.setColorAt(0.75, shade(base, 0.35 + lit));
    across.setColorAt(0.92, shade(base, 0.05 + lit));
    across.setColorAt(1.0, shade(base, -0.6));
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, across);
    // Along the button: its ends round off into shade.
    QLinearGradient along(vertical ? QPointF(0, r.top()) : QPointF(r.left(), 0),
                          vertical ? QPointF(0, r.bottom()) : QPointF(r.right(), 0));
    along.setColorAt(0, QColor(0, 0, 0, 120));
    along.setColorAt(0.08, QColor(0, 0, 0, 0));
    along.setColorAt(0.92, QColor(0, 0, 0, 0));
    along.setColorAt(1, QColor(0, 0, 0, 140));
    p.fillPath(path, along);
    p.strokePath(path, QPen(QColor(0, 0, 0, 90), 1));
}

// The band is shaded per pixel from its distance to the silhouette (the cross-section profile) and the
// direction the surface faces there (the light), so the highlights follow the corners exactly.
void drawBand(QImage& image, const Frame& f, const QPainterPath& outlinePath) {
    const int w = image.width(), h = image.height();
    const double reach = f.band + 2;

    // Silhouette coverage, antialiased by the painter.
    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(outlinePath, Qt::black);
    }

    // Distance to the outline and the outward normal of its nearest point, near the outline only.
    QPolygonF outline = outlinePath.toFillPolygon(QTransform::fromScale(8, 8));
    // The normals below assume the outline runs clockwise on the picture; a united outline may not.
    double area = 0;
    for (qsizetype i = 0; i + 1 < outline.size(); ++i)
        area += outline[i].x() * outline[i + 1].y() - outline[i + 1].x() * outline[i].y();
    if (area < 0) std::reverse(outline.begin(), outline.end());
    std::vector<float> dist(size_t(w) * h, 1e9f), normal(size_t(w) * h, 0.f);
    for (qsizetype i = 0; i + 1 < outline.size(); ++i) {
        const QPointF a = outline[i] / 8, b = outline[i + 1] / 8;
        const QPointF ab = b - a;
        const double len2 = QPointF::dotProduct(ab, ab);
        if (len2 <= 0) continue;
        // The outline runs clockwise on the picture; this is its outward normal as a counter-clockwise
        // angle with y up (90 on the top edge, 0 on the right one).
        const double nAngle = std::atan2(ab.x(), ab.y()) * 180 / 3.14159265358979;
        const int x0 = std::max(0, int(std::floor(std::min(a.x(), b.x()) - reach)));
        const int x1 = std::min(w - 1, int(std::ceil(std::max(a.x(), b.x()) + reach)));
        const int y0 = std::max(0, int(std::floor(std::min(a.y(), b.y()) - reach)));
        const int y1 = std::min(h - 1, int(std::ceil(std::max(a.y(), b.y()) + reach)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const QPointF q(x + 0.5, y + 0.5);
                const double t = std::clamp(QPointF::dotProduct(q - a, ab) / len2, 0.0, 1.0);
                const QPointF d = q - (a + ab * t);
                const float dd = float(std::sqrt(QPointF::dotProduct(d, d)));
                float& slot = dist[size_t(y) * w + x];
                if (dd < slot) {
                    slot = dd;
                    // Nearest to a corner of the outline that turns inward (the hinge's dip): the surface
                    // there faces the corner itself, which keeps the light smooth across it.
                    const double nx = ab.y(), ny = -ab.x(); // the outward normal, y down
                    const bool atEnd = t <= 0 || t >= 1;
                    normal[size_t(y) * w + x] =
                        atEnd && dd > 1 && -d.x() * nx - d.y() * ny >= 0
                            ? float(std::atan2(d.y(), -d.x()) * 180 / 3.14159265358979)
                            : float(nAngle);
                }
            }
    }

    const double pi = 3.14159265358979;
    auto gauss = [](double d, double s) { return std::exp(-(d * d) / (2 * s * s)); };
    auto angDist = [](double a, double b) {
        double d = std::fmod(std::abs(a - b), 360.0);
        return d > 180 ? 360 - d : d;
    };
    for (int y = 0; y < h; ++y) {
        const uchar* m = mask.constScanLine(y);
        auto* px = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (!m[x]) continue;
            const float d = dist[size_t(y) * w + x];
            if (d > f.band + 1) continue;
            const double t = std::clamp(d / f.band, 0.0, 1.0);
            const double na = std::fmod(normal[size_t(y) * w + x] + 360.0, 360.0);
            double light = 0.22 * std::cos((na - 135) * pi / 180);
            light += 0.45 * gauss(angDist(na, 128), 9); // glint round the top-left corner
            light += 0.30 * gauss(angDist(na, 308), 8); // and round the bottom-right one
            light += 0.12 * gauss(angDist(na, 45), 10);
            const double prof = bandProfile(t);
            const QColor c = shade(f.metal, prof + light * (0.75 + 0.5 * std::max(prof, 0.0)));
            const double a = m[x] / 255.0;
            const QRgb under = px[x];
            const double ia = 1 - a;
            px[x] = qRgba(
                int(c.red() * a + qRed(under) * ia + 0.5), int(c.green() * a + qGreen(under) * ia + 0.5),
                int(c.blue() * a + qBlue(under) * ia + 0.5), int(255 * a + qAlpha(under) * ia + 0.5));
        }
    }
}

void drawAntennaLines(QPainter& p, const Frame& f) {
    // The plastic breaks in the band that let the radios out: short strips across it near each corner.
    const QRectF b = f.body;
    const double w = std::max(4.0, f.band * 0.28);
    const double reach = f.bodyRadius * 1.6;
    QPainterPath ring =
        continuous(b, f.bodyRadius)
            .subtracted(continuous(b.adjusted(f.band, f.band, -f.band, -f.band), f.bodyRadius - f.band));
    QPainterPath strips;
    if (b.height() > b.width()) {
        for (double y : {b.top() + reach + 40, b.bottom() - reach - 40}) {
            strips.addRect(b.left() - 2, y, f.band + 4, w);
            strips.addRect(b.right() - f.band - 2, y, f.band + 4, w);
        }
        strips.addRect(b.left() + b.width() * 0.3, b.bottom() - f.band - 2, w, f.band + 4);
        strips.addRect(b.right() - b.width() * 0.3, b.top() - 2, w, f.band + 4);
    } else {
        for (double x : {b.left() + reach + 40, b.right() - reach - 40}) {
            strips.addRect(x, b.top() - 2, w, f.band + 4);
            strips.addRect(x, b.bottom() - f.band - 2, w, f.band + 4);
        }
    }
    const QPainterPath cut = ring.intersected(strips);
    const double lightness = 0.299 * f.metal.redF() + 0.587 * f.metal.greenF() + 0.114 * f.metal.blueF();
    QColor c = mix(f.metal, lightness > 0.5 ? QColor(150, 150, 150) : QColor(90, 90, 92), 0.55);
    c.setAlphaF(0.9f);
    p.fillPath(cut, c);
}

void drawGlass(QPainter& p, const Frame& f, const QRectF& area, double radius) {
    const QPainterPath glass = continuous(area, radius);
    p.fillPath(glass, QColor(4, 4, 5));
    // A faint sheen across the black border, brightest toward the light.
    QLinearGradient sheen(area.topLeft(), area.bottomRight());
    sheen.setColorAt(0, QColor(255, 255, 255, 12));
    sheen.setColorAt(0.35, QColor(255, 255, 255, 3));
    sheen.setColorAt(0.6, QColor(255, 255, 255, 0));
    sheen.setColorAt(1, QColor(255, 255, 255, 6));
    p.fillPath(glass, sheen);
    // The glass edge catches the light where it meets the band.
    QConicalGradient edge = litGradient(f.body, QColor(140, 140, 145), 0.0, 0.55);
    p.strokePath(continuous(area.adjusted(0.8, 0.8, -0.8, -0.8), radius - 0.8), QPen(QBrush(edge), 1.4));
}

QPainterPath openingPath(const Frame& f) {
    BezelInfo b;
    b.width = f.size.width();
    b.height = f.size.height();
    b.hole = {f.hole.x(), f.hole.y(), f.hole.width(), f.hole.height()};
    b.radius = f.holeRadius;
    return b.screenPath(1).translated(f.hole.topLeft());
}

// The island: an opaque black pill (or a round punch hole on the foldable's inner screen) at the top
// centre of the opening, with the lens just visible inside it.
QRectF islandRect(const Frame& f) {
    const QRectF h = f.hole;
    // Sized for a phone held upright; a short (landscape) opening gets a smaller one, still within its top
    // eighth where the renderer looks for it.
    const double room = 0.12 * h.height() - 8;
    const double top = std::min(34.0, room * 0.22), height = std::min(110.0, room - top - 6);
    if (f.camera == Camera::PunchHole) {
        const double d = std::min(58.0, height);
        const double x = f.cameraX > 0 ? f.cameraX : h.center().x();
        return {x - d / 2, h.top() + top, d, d};
    }
    const double w = 372 * height / 110;
    return {h.center().x() - w / 2, h.top() + top, w, height};
}

void drawIsland(QPainter& p, const Frame& f) {
    const QRectF r = islandRect(f);
    QPainterPath pill;
    pill.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(pill, QColor(0, 0, 0));
    const double lr = r.height() * (f.camera == Camera::PunchHole ? 0.36 : 0.25);
    const QPointF lens =
        f.camera == Camera::PunchHole ? r.center() : QPointF(r.right() - r.height() * 0.62, r.center().y());
    QRadialGradient g(lens + QPointF(-lr * 0.3, -lr * 0.3), lr * 1.3);
    g.setColorAt(0, QColor(34, 40, 58));
    g.setColorAt(0.5, QColor(12, 14, 22));
    g.setColorAt(1, QColor(3, 3, 5));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(lens, lr, lr);
    p.setBrush(QColor(120, 140, 190, 255));
    p.drawEllipse(lens + QPointF(-lr * 0.35, -lr * 0.35), lr * 0.12, lr * 0.12);
}

void drawLens(QPainter& p, QPointF c, double r, const QColor& metal) {
    // Raised ring, black glass, coated optics with a blue-violet reflection.
    QRadialGradient ring(c, r * 1.18);
    ring.setColorAt(0.80, shade(metal, -0.2));
    ring.setColorAt(0.90, shade(metal, 0.45));
    ring.setColorAt(1.0, shade(metal, -0.6));
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(c, r * 1.18, r * 1.18);
    p.setBrush(QColor(8, 8, 10));
    p.drawEllipse(c, r * 0.95, r * 0.95);
    QRadialGradient glass(c + QPointF(-r * 0.2, -r * 0.25), r * 0.8);
    glass.setColorAt(0, QColor(40, 44, 70));
    glass.setColorAt(0.45, QColor(16, 18, 30));
    glass.setColorAt(1, QColor(4, 4, 6));
    p.setBrush(glass);
    p.drawEllipse(c, r * 0.72, r * 0.72);
    p.setBrush(QColor(0, 0, 0));
    p.drawEllipse(c, r * 0.28, r * 0.28);
    QRadialGradient glint(c + QPointF(-r * 0.3, -r * 0.32), r * 0.22);
    glint.setColorAt(0, QColor(190, 200, 255, 200));
    glint.setColorAt(1, QColor(190, 200, 255, 0));
    p.setBrush(glint);
    p.drawEllipse(c + QPointF(-r * 0.3, -r * 0.32), r * 0.22, r * 0.22);
}

void drawBack(QPainter& p, const Frame& f, const QRectF& area, double radius) {
    // Matte coloured glass, lit from the upper left.
    const QPainterPath back = continuous(area, radius);
    QLinearGradient g(area.topLeft(), area.bottomRight());
    g.setColorAt(0, shade(f.metal, 0.16));
    g.setColorAt(0.5, shade(f.metal, 0.0));
    g.setColorAt(1, shade(f.metal, -0.16));
    p.fillPath(back, g);

    // Camera plateau in the upper left of the half, with three lenses, flash and microphone.
    const double unit = area.height() / 1748.0;
    const QRectF plateau(area.left() + 70 * unit, area.top() + 70 * unit, 560 * unit, 560 * unit);
    QPainterPath pl = continuous(plateau, 150 * unit);
    p.save();
    p.translate(8 * unit, 10 * unit);
    p.fillPath(pl, QColor(0, 0, 0, 60)); // contact shadow
    p.restore();
    QLinearGradient pg(plateau.topLeft(), plateau.bottomRight());
    pg.setColorAt(0, shade(f.metal, 0.28));
    pg.setColorAt(1, shade(f.metal, -0.12));
    p.fillPath(pl, pg);
    p.strokePath(continuous(plateau.adjusted(1, 1, -1, -1), 149 * unit),
                 QPen(QColor(255, 255, 255, 60), 2 * unit));
    const double lr = 100 * unit;
    drawLens(p, plateau.topLeft() + QPointF(160, 160) * unit, lr, f.metal);
    drawLens(p, plateau.topLeft() + QPointF(160, 400) * unit, lr, f.metal);
    drawLens(p, plateau.topLeft() + QPointF(400, 280) * unit, lr, f.metal);
    QRadialGradient flash(plateau.topLeft() + QPointF(410, 110) * unit, 38 * unit);
    flash.setColorAt(0, QColor(250, 240, 215));
    flash.setColorAt(0.7, QColor(215, 200, 170));
    flash.setColorAt(1, QColor(120, 110, 95));
    p.setPen(Qt::NoPen);
    p.setBrush(flash);
    p.drawEllipse(plateau.topLeft() + QPointF(410, 110) * unit, 38 * unit, 38 * unit);
    p.setBrush(QColor(20, 20, 22));
    p.drawEllipse(plateau.topLeft() + QPointF(410, 460) * unit, 11 * unit, 11 * unit);
}

QImage render(const Frame& f) {
    QImage image(f.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    for (const Button& b : f.buttons)
        drawButton(p, f, b);
    p.end();
    for (const QPainterPath& outline : bandOutlines(f))
        drawBand(image, f, outline);
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawAntennaLines(p, f);

    const QRectF inner = f.body.adjusted(f.band, f.band, -f.band, -f.band);
    const double innerRadius = f.bodyRadius - f.band;
    // What lies inside a band outline once its band is taken off.
    QPainterPathStroker stroker;
    stroker.setWidth(2 * f.band);
    stroker.setJoinStyle(Qt::RoundJoin);
    auto within = [&](const QPainterPath& outline) {
        return outline.subtracted(stroker.createStroke(outline));
    };
    const QList<QPainterPath> outlines = bandOutlines(f);
    if (f.backWithCover) {
        // Left half: the back of the fixed half. Right half: the cover screen of the folding half.
        p.save();
        p.setClipPath(within(outlines[0]));
        drawBack(p, f, inner, innerRadius);
        p.restore();
        p.save();
        p.setClipPath(within(outlines[1]));
        drawGlass(p, f, inner, innerRadius);
        p.restore();
    } else if (f.hingeRadius > 0) {
        p.save();
        p.setClipPath(within(outlines[0]));
        drawGlass(p, f, inner, innerRadius);
        p.restore();
    } else {
        drawGlass(p, f, inner, innerRadius);
    }
    if (f.seamX > 0) {
        // Where the two halves meet: a hairline gap across the band (and the back).
        const double top = f.body.top(), bottom = f.body.bottom();
        QLinearGradient gap(f.seamX - 3, 0, f.seamX + 3, 0);
        gap.setColorAt(0, QColor(0, 0, 0, 0));
        gap.setColorAt(0.5, QColor(0, 0, 0, 200));
        gap.setColorAt(1, QColor(0, 0, 0, 0));
        if (f.backWithCover) {
            p.fillRect(QRectF(f.seamX - 3, top, 6, bottom - top), gap);
        } else {
            // Only across the metal, which dips into the hinge.
            p.save();
            QPainterPath metal;
            for (const QPainterPath& outline : outlines)
                metal = metal.united(outline.subtracted(within(outline)));
            p.setClipPath(metal);
            const double dip = f.hingeRadius * 1.6 + f.band;
            p.fillRect(QRectF(f.seamX - 3, top, 6, dip), gap);
            p.fillRect(QRectF(f.seamX - 3, bottom - dip, 6, dip), gap);
            p.restore();
        }
    }

    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(openingPath(f), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    drawIsland(p, f);
    p.end();
    return image;
}

// ---- The catalogue ----------------------------------------------------------------------------------------

struct Model {
    QString name;
    QSize screen;
    double screenRadius;
    double border; // black glass around the screen
    double band;
    QStringList colors;
    bool cameraControl;
};

constexpr double kPad = 14; // room for the side buttons

QString slug(QString s) {
    return s.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

Frame flatFrame(const Model& m, const QString& color) {
    Frame f;
    f.model = m.name;
    f.color = color;
    f.file = slug(m.name) + QLatin1Char('-') + slug(color) + QStringLiteral(".png");
    const double margin = m.border + m.band;
    const QSizeF body(m.screen.width() + 2 * margin, m.screen.height() + 2 * margin);
    f.size = QSize(int(body.width() + 2 * kPad), int(body.height() + 2 * kPad));
    f.body = QRectF(QPointF(kPad, kPad), body);
    f.bodyRadius = m.screenRadius + margin * 0.92;
    f.hole = QRect(int(kPad + margin), int(kPad + margin), m.screen.width(), m.screen.height());
    f.holeRadius = m.screenRadius;
    f.band = m.band;
    f.metal = deviceColorSwatch(color);
    const double k = m.screen.height() / 2622.0;
    f.buttons = {
        {Side::Left, 470 * k, 115 * k, 9},  // action button
        {Side::Left, 690 * k, 215 * k, 9},  // volume up
        {Side::Left, 960 * k, 215 * k, 9},  // volume down
        {Side::Right, 760 * k, 330 * k, 9}, // side button
    };
    if (m.cameraControl) f.buttons.append({Side::Right, 1720 * k, 240 * k, 5, true});
    return f;
}

struct DuoGeometry {
    // The open device: two halves of this body side by side.
    double halfWidth = 1214, height = 1748;
    double border = 32, band = 24;
    QSize inner{2320, 1640};
    double innerRadius = 120;
    QSize cover{1106, 1640};
    double coverRadius = 170;
    // Where each half meets the hinge: tight enough that, open, the dip at the crease stays clear of the
    // inner screen.
    double hingeRadius = 20;
};

QList<Frame> duoFrames(const QString& color) {
    const DuoGeometry g;
    const double margin = g.border + g.band;
    const QColor metal = deviceColorSwatch(color);
    auto base = [&](const QString& screen, QSizeF body) {
        Frame f;
        f.model = QStringLiteral("iPhone Duo");
        f.color = color;
        f.screen = screen;
        f.file = QStringLiteral("iphone-duo-") + slug(color) + QLatin1Char('-') +
                 QString(screen)
                     .replace(QRegularExpression(QStringLiteral("([A-Z])")), QStringLiteral("-\\1"))
                     .toLower() +
                 QStringLiteral(".png");
        f.size = QSize(int(body.width() + 2 * kPad), int(body.height() + 2 * kPad));
        f.body = QRectF(QPointF(kPad, kPad), body);
        f.band = g.band;
        f.metal = metal;
        return f;
    };
    const double k = g.height / 2622.0 * 1.25;
    // Buttons sit on the outer edge of the fixed half: the right edge when open, facing the viewer.
    auto buttonsOn = [&](Side side) {
        return QList<Button>{
            {side, 300 * k, 150 * k, 9}, {side, 520 * k, 150 * k, 9}, {side, 740 * k, 260 * k, 9}};
    };
    QList<Frame> frames;

    // Open, seen from the front: the inner screen across both halves, the hinge in the middle.
    Frame open = base(QStringLiteral("innerLandscape"), {2 * g.halfWidth, g.height});
    open.bodyRadius = g.innerRadius + margin * 0.92;
    open.hole = QRect(int(kPad + margin), int(kPad + margin), g.inner.width(), g.inner.height());
    open.holeRadius = g.innerRadius;
    open.camera = Camera::PunchHole;
    open.seamX = open.size.width() / 2.0;
    open.hingeRadius = g.hingeRadius;
    // The front camera sits in the fixed half, clear of the crease.
    open.cameraX = (open.seamX + open.hole.right() + 1) / 2.0;
    open.buttons = buttonsOn(Side::Right);
    frames.append(open);

    // The same, held upright: the hinge runs across, the fixed half on top.
    Frame upright = base(QStringLiteral("inner"), {g.height, 2 * g.halfWidth});
    upright.bodyRadius = open.bodyRadius;
    upright.hole = QRect(int(kPad + margin), int(kPad + margin), g.inner.height(), g.inner.width());
    upright.holeRadius = g.innerRadius;
    upright.camera = Camera::PunchHole;
    upright.buttons = buttonsOn(Side::Top);
    frames.append(upright);

    // Closed, the cover screen toward the viewer; the hinge is its left edge.
    Frame cover = base(QStringLiteral("cover"), {g.halfWidth, g.height});
    cover.bodyRadius = g.coverRadius + margin * 0.92;
    cover.hole = QRect(int(kPad + margin), int(kPad + margin), g.cover.width(), g.cover.height());
    cover.holeRadius = g.coverRadius;
    cover.buttons = buttonsOn(Side::Right);
    frames.append(cover);

    // Closed and on its side.
    Frame coverSide = base(QStringLiteral("outerClosedLandscape"), {g.height, g.halfWidth});
    coverSide.bodyRadius = cover.bodyRadius;
    coverSide.hole = QRect(int(kPad + margin), int(kPad + margin), g.cover.height(), g.cover.width());
    coverSide.holeRadius = g.coverRadius;
    coverSide.buttons = buttonsOn(Side::Top);
    frames.append(coverSide);

    // Open, seen from the back: the folding half (with the cover screen) now on the right.
    Frame back = base(QStringLiteral("outerOpen"), {2 * g.halfWidth, g.height});
    back.bodyRadius = open.bodyRadius;
    back.hole =
        QRect(int(kPad + g.halfWidth + margin), int(kPad + margin), g.cover.width(), g.cover.height());
    back.holeRadius = g.coverRadius;
    back.seamX = back.size.width() / 2.0;
    back.hingeRadius = g.hingeRadius;
    back.backWithCover = true;
    back.buttons = buttonsOn(Side::Left);
    frames.append(back);
    return frames;
}

QList<Frame> catalogue() {
    const QList<Model> models = {
        {"iPhone 17 Pro", {1206, 2622}, 180, 28, 26, {"Cosmic Orange", "Deep Blue", "Silver"}, true},
        {"iPhone 17 Pro Max", {1320, 2868}, 190, 28, 27, {"Cosmic Orange", "Deep Blue", "Silver"}, true},
        {"iPhone Air",
         {1260, 2736},
         185,
         25,
         20,
         {"Sky Blue", "Light Gold", "Cloud White", "Space Black"},
         true},
        {"iPhone 17", {1206, 2622}, 180, 34, 24, {"Black", "White", "Mist Blue", "Sage", "Lavender"}, true},
        {"iPhone 18 Pro", {1206, 2622}, 180, 26, 26, {"Burgundy", "Glacier", "Silver", "Black"}, true},
        {"iPhone 18 Pro Max", {1320, 2868}, 190, 26, 27, {"Burgundy", "Glacier", "Silver", "Black"}, true},
    };
    QList<Frame> frames;
    for (const Model& m : models)
        for (const QString& c : m.colors)
            frames.append(flatFrame(m, c));
    for (const QString& c :
         {QStringLiteral("Star White"), QStringLiteral("Night Sky"), QStringLiteral("Silver")})
        frames.append(duoFrames(c));
    return frames;
}

QJsonObject entry(const Frame& f) {
    QJsonObject o;
    o.insert(QStringLiteral("file"), f.file);
    o.insert(QStringLiteral("model"), f.model);
    o.insert(QStringLiteral("color"), f.color);
    o.insert(QStringLiteral("width"), f.size.width());
    o.insert(QStringLiteral("height"), f.size.height());
    o.insert(QStringLiteral("hole"), QJsonArray{f.hole.x(), f.hole.y(), f.hole.width(), f.hole.height()});
    o.insert(QStringLiteral("radius"), f.holeRadius);
    if (f.screen) o.insert(QStringLiteral("screen"), *f.screen);
    return o;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool writeImage(const QString& path, const QImage& image, const char* format, int quality) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&file, format);
    writer.setQuality(quality);
    return writer.write(image) && file.commit();
}

int makeFrames(const QString& outDir) {
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    const QList<Frame> frames = catalogue();
    std::atomic<int> failures = 0;
    QtConcurrent::blockingMap(frames, [&](const Frame& f) {
        if (!writeImage(outDir + QLatin1Char('/') + f.file, render(f), "png", 80)) ++failures;
    });
    QJsonArray list;
    for (const Frame& f : frames)
        list.append(entry(f));
    if (failures || !writeFile(outDir + QStringLiteral("/bezels.json"), QJsonDocument(list).toJson())) {
        std::fprintf(stderr, "Cannot write the device frames into %s\n", qPrintable(outDir));
        return 1;
    }
    return 0;
}

// ---- Contact sheet ----------------------------------------------------------------------------------------

// A test screen: a wallpaper-like gradient with a clock and the frame's name, so the opening, the island
// and the corners can be judged against content.
void drawTestScreen(QPainter& p, const QRectF& r, const BezelInfo& b) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x3A, 0x7B, 0xD5));
    g.setColorAt(0.55, QColor(0x6A, 0x4C, 0xC9));
    g.setColorAt(1, QColor(0xE0, 0x6F, 0x8C));
    p.fillRect(r, g);
    QRadialGradient glow(r.topLeft() + QPointF(r.width() * 0.8, r.height() * 0.25), r.width() * 0.7);
    glow.setColorAt(0, QColor(255, 220, 170, 150));
    glow.setColorAt(1, QColor(255, 220, 170, 0));
    p.fillRect(r, glow);
    p.setPen(QColor(255, 255, 255, 235));
    const double unit = std::min(r.width(), r.height()) / 100.0;
    p.setFont(standardFont(unit * 16, QFont::DemiBold));
    p.drawText(QRectF(r.left(), r.top() + r.height() * 0.16, r.width(), unit * 24), Qt::AlignCenter,
               QStringLiteral("9:41"));
    p.setFont(standardFont(unit * 4.2, QFont::Medium));
    p.drawText(QRectF(r.left(), r.top() + r.height() * 0.16 + unit * 24, r.width(), unit * 8),
               Qt::AlignCenter, b.screen ? *b.screen : b.color);
}

int makeContactSheet(const QString& bezelsDir, const QString& outFile) {
    const BezelCatalogue catalogue = BezelCatalogue::fromResources(bezelsDir);
    if (catalogue.entries().isEmpty()) {
        std::fprintf(stderr, "No device frames in %s\n", qPrintable(bezelsDir));
        return 1;
    }
    const double scale = 0.12, gap = 26, labelHeight = 34, titleHeight = 40, margin = 40;
    // One row per model, and one per colour of the foldable.
    QList<QList<BezelInfo>> rows;
    for (const QString& model : catalogue.models()) {
        if (model == QLatin1String("iPhone Duo")) {
            for (const QString& colour : catalogue.colors(model)) {
                QList<BezelInfo> row;
                for (const BezelInfo& b : catalogue.entries())
                    if (b.model == model && b.color == colour) row.append(b);
                rows.append(row);
            }
        } else {
            QList<BezelInfo> row;
            for (const BezelInfo& b : catalogue.entries())
                if (b.model == model) row.append(b);
            rows.append(row);
        }
    }
    // Rows are laid out as blocks, packed side by side into lines no wider than the widest block or 1800.
    struct Block {
        QList<BezelInfo> row;
        double width, frameHeight;
        QPointF at;
    };
    QList<Block> blocks;
    double maxWidth = 1800;
    for (const auto& row : rows) {
        Block b{row, 0, 0, {}};
        for (const BezelInfo& e : row) {
            b.width += e.width * scale + gap;
            b.frameHeight = std::max(b.frameHeight, e.height * scale);
        }
        maxWidth = std::max(maxWidth, b.width + 2 * margin);
        blocks.append(b);
    }
    double x = margin, y = margin, lineHeight = 0, width = 0;
    for (Block& b : blocks) {
        if (x > margin && x + b.width > maxWidth - margin) {
            x = margin;
            y += lineHeight;
            lineHeight = 0;
        }
        b.at = {x, y};
        x += b.width + gap * 2;
        width = std::max(width, x);
        lineHeight = std::max(lineHeight, titleHeight + b.frameHeight + labelHeight + gap);
    }
    const double height = y + lineHeight + margin;
    QImage sheet(int(width + margin), int(height), QImage::Format_RGB32);
    sheet.fill(QColor(0xEC, 0xEE, 0xF1));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Block& block : blocks) {
        const BezelInfo& first = block.row.first();
        p.setPen(QColor(0x1D, 0x1D, 0x1F));
        p.setFont(standardFont(24, QFont::DemiBold));
        const QString title = first.model == QLatin1String("iPhone Duo")
                                  ? first.model + QStringLiteral(" · ") + first.color
                                  : first.model;
        p.drawText(QRectF(block.at.x(), block.at.y(), block.width, titleHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, title);
        const double top = block.at.y() + titleHeight, rowHeight = block.frameHeight;
        double fx = block.at.x();
        for (const BezelInfo& b : block.row) {
            const QRectF target(fx, top + rowHeight - b.height * scale, b.width * scale, b.height * scale);
            const QRectF screen(target.left() + b.hole[0] * scale, target.top() + b.hole[1] * scale,
                                b.hole[2] * scale, b.hole[3] * scale);
            p.save();
            p.setClipPath(b.screenPath(scale).translated(screen.topLeft()));
            drawTestScreen(p, screen, b);
            p.restore();
            const QImage frame(BezelInfo::resourcePath(bezelsDir, QFileInfo(b.file).completeBaseName(),
                                                       QStringLiteral("png")));
            if (!frame.isNull())
                p.drawImage(target, frame.scaled(target.size().toSize(), Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation));
            p.setPen(QColor(0x6E, 0x6E, 0x73));
            p.setFont(standardFont(15, QFont::Medium));
            p.drawText(QRectF(fx - gap / 2, top + rowHeight + 4, target.width() + gap, labelHeight - 4),
                       Qt::AlignHCenter | Qt::AlignTop, b.screen ? *b.screen : b.color);
            fx += target.width() + gap;
        }
    }
    p.end();
    if (!writeImage(outFile, sheet, "png", 50)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(outFile));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2) return makeFrames(args[1]);
    if (args.size() == 4 && args[1] == QLatin1String("--contact-sheet")) {
        registerFonts();
        return makeContactSheet(args[2], args[3]);
    }
    std::fprintf(stderr, "usage: brisma_make_bezels <out-folder>\n"
                         "       brisma_make_bezels --contact-sheet <bezels-folder> <file.png>\n");
    return 2;
}
