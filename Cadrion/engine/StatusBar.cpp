// The clean status bar: the recorded clock, signal and battery are painted over with colours taken from
// just above and below them, and an idealised status bar is drawn on top, dark or light by the strip's
// brightness with hysteresis, decided once per project and half second.

#include "Cadrion/engine/Composer.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace brisma {

namespace {

// Grows a rectangle to whole pixels: 10.3 to 15.5 becomes 10 to 16, so no partly covered pixel is
// left out.
QRectF roundedOut(const QRectF& r) {
    const double x0 = std::floor(r.left()), y0 = std::floor(r.top());
    const double x1 = std::ceil(r.right()), y1 = std::ceil(r.bottom());
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

// Truncates towards zero. NaN and the infinities give 0, and the clamp stays inside the range of
// qint64, because casting a double outside it is undefined.
qint64 wholePart(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<qint64>(std::clamp(std::trunc(v), -9.0e18, 9.0e18));
}

// The interface font at semibold weight, unhinted: its outline is scaled after shaping.
QFont clockFont(int pixelSize) {
    QFont font(registerFonts().standard);
    font.setStyleHint(QFont::SansSerif);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setWeight(QFont::DemiBold);
    font.setPixelSize(pixelSize);
    font.setKerning(true);
    return font;
}

} // namespace

// Works in units of a screen 393 wide, with y growing upwards, so H is the top edge. The middle
// area spans 101.5 to 291.5 units; the left one ends at 107.5 and the right one starts at 285.5,
// so each overlaps the middle by 6 units and leaves no uncovered gap.
std::array<QRectF, 3> Composer::statusBarRects(double W, double H) {
    const double s = W / 393;
    const double c = (W / 2) / s;
    return {QRectF(s * (c - 95), H - 51 * s, 190 * s, 44 * s),
            QRectF(14 * s, H - 46 * s, s * (c - 89 - 14), 34 * s),
            QRectF(s * (c + 89), H - 46 * s, s * (381 - (c + 89)), 34 * s)};
}

// Plans and paints in one go. The plan is made without glyphs, so only the shade that is finally
// chosen gets drawn.
Picture Composer::cleanStatusBar(const Picture& screen, const CadrionProject& project, const QRectF& island,
                                 double time) {
    return cleanStatusBar(screen, statusBarPlan(screen.extent(), project, island, false), project, time);
}

// Works out everything that follows from the picture's position and size alone, without reading
// its pixels. A caller can therefore keep the plan for as long as extent, island and the project's
// setting stay the same.
Composer::StatusBarPlan Composer::statusBarPlan(const QRectF& extent, const CadrionProject& project,
                                                const QRectF& island, bool withGlyphs) {
    StatusBarPlan plan;
    if (!project.cleanStatusBar) return plan;
    if (Picture::isInfinite(extent) || extent.isEmpty()) return plan;
    const double W = std::floor(extent.width()), H = std::floor(extent.height());
    // Accepts upright phone screens only: 1179 × 2556 gives 0.461 and passes, 1080 × 1920 gives
    // 0.5625 and does not. Both limits are exclusive.
    if (!(W < H && 0.42 < W / H && W / H < 0.5)) return plan;

    plan.cleans = true;
    const double s = W / 393;
    const QPointF origin = extent.topLeft(); // the picture's bottom-left corner
    plan.rects = statusBarRects(W, H);
    for (size_t k = 0; k < plan.rects.size(); ++k) {
        // The move comes first because the patch plan samples in the picture's own coordinates.
        plan.rects[k].translate(origin);
        plan.patches[k] = statusBarPatchPlan(plan.rects[k], s, extent);
    }
    // The strip whose brightness picks the shade: full width, top 54 units, which is 162 pixels at
    // a width of 1179.
    plan.strip = QRectF(origin.x(), origin.y() + H - 54 * s, 393 * s, 54 * s);
    plan.glyphScreen = QSize(int(W), int(H));
    plan.island = island;
    // Whole-pixel placement keeps the glyph bitmap sharp.
    plan.glyphsAt = QPointF(std::round(origin.x()), std::round(origin.y()));
    if (withGlyphs)
        for (const bool dark : {false, true})
            plan.glyphs[dark] = placedGlyphs(plan, dark);

    // Only the top band can change (the mask is black below it): the blend is evaluated there alone and
    // the rest of the screen is the picture itself.
    // Both parts keep the pixels the picture's edges cover in part: a picture placed at a fraction of a
    // pixel keeps its anti-aliased outline.
    const QRectF pixels = roundedOut(extent);
    // The cut lies on a whole pixel, so band and remainder meet without a gap or a doubled row.
    // The cleaned areas reach 51 units down, and 60 leaves room for the mask's blur. At 1179 ×
    // 2556 with the origin at 0, the cut is 2556 - 180 = 2376.
    const double cut = std::max(std::floor(origin.y() + H - 60 * s), pixels.y());
    plan.band = QRectF(pixels.x(), cut, pixels.width(), pixels.bottom() - cut);
    plan.below = QRectF(pixels.x(), pixels.y(), pixels.width(), cut - pixels.y());
    // The mask depends on where the picture lies only by its fraction of a pixel: it is made at that
    // fraction and moved by whole pixels, so moving the device does not make a new one.
    const QPointF whole(std::floor(origin.x()), std::floor(origin.y()));
    std::array<QRectF, 3> local = plan.rects;
    for (QRectF& r : local)
        r.translate(-whole);
    plan.mask = patchMask(s, extent.translated(-whole), local).translated(whole.x(), whole.y());
    return plan;
}

// Layers the three patches, puts the glyphs on top and lets the mask choose between that stack and
// the recording: white shows the stack, black the untouched screen.
Picture Composer::cleanStatusBar(const Picture& screen, const StatusBarPlan& plan,
                                 const CadrionProject& project, double time) {
    if (!plan.cleans) return screen;
    Picture patches;
    for (const PatchPlan& patch : plan.patches)
        patches = statusBarPatch(patch, screen).over(patches);
    // The shade is judged on the recorded strip, not on the patches. Doubling the time numbers the
    // half seconds: 1.3 s falls in 2 and 1.7 s in 3.
    const bool dark = prefersDarkGlyphs(screen.cropped(plan.strip), project, wholePart(2 * time));
    // A plan made without glyphs has empty pictures here, so the needed shade is fetched now.
    patches = (plan.glyphs[dark].isEmpty() ? placedGlyphs(plan, dark) : plan.glyphs[dark]).over(patches);
    const Picture top = patches.blendWithMask(screen, plan.mask).cropped(plan.band);
    return plan.below.height() > 0 ? top.over(screen.cropped(plan.below)) : top;
}

// The bitmap is made for a screen at the origin and moved afterwards, so one cached bitmap serves
// every position.
Picture Composer::placedGlyphs(const StatusBarPlan& plan, bool dark) {
    return statusBarGlyphs(plan.glyphScreen.width(), plan.glyphScreen.height(), plan.island, dark)
        .translated(plan.glyphsAt.x(), plan.glyphsAt.y());
}

Picture Composer::statusBarPatch(const QRectF& rect, double s, const Picture& screen) const {
    return statusBarPatch(statusBarPatchPlan(rect, s, screen.extent()), screen);
}

// Describes how to hide one area: a one-pixel row of colour just above it, another just below, and
// a vertical ramp that mixes them. The rows keep a distance of two units, at least 2 pixels, from
// the area so they don't pick up what is being hidden. For an area from y 2403 to 2535 at s = 3, d
// is 6 and the rows lie at 2540 and 2397.
Composer::PatchPlan Composer::statusBarPatchPlan(const QRectF& rect, double s, const QRectF& extent) {
    const QRectF r = roundedOut(rect);
    const double x = std::floor(r.left() - 12 * s);
    const double w = std::ceil(r.width() + 24 * s);
    const double d = std::max(2.0, nearest(2 * s));
    return {Picture::linearGradient({0, r.top()}, Qt::black, {0, r.bottom()}, Qt::white),
            QRectF(x, r.bottom() + d - 1, w, 1), QRectF(x, r.top() - d, w, 1),
            r.adjusted(-8 * s, -8 * s, 8 * s, 8 * s) & extent};
}

// Clamping repeats each row's colours endlessly up and down, so every column blends from its lower
// to its upper colour. The result has no bounds of its own until the crop, which must therefore
// come last.
Picture Composer::statusBarPatch(const PatchPlan& plan, const Picture& screen) {
    const Picture above = screen.cropped(plan.above).clampedToExtent();
    const Picture below = screen.cropped(plan.below).clampedToExtent();
    return above.blendWithMask(below, plan.ramp).cropped(plan.crop);
}

// Dark glyphs go on bright strips. The answer is stored per project and half second, so later
// frames of that half second agree with it even if their own brightness differs a little.
bool Composer::prefersDarkGlyphs(const Picture& strip, const CadrionProject& project, qint64 halfSecond) {
    const std::pair key{project.id, halfSecond};
    std::optional<bool> previous;
    {
        // The lock covers the look-ups only and is released before the average is measured.
        // Threads that miss together may each measure the same half second.
        std::lock_guard guard(lock);
        if (const bool* hit = darkGlyphs.find(key)) return *hit;
        // This is the latest decision in order of calls, not of time: after a jump backwards it
        // comes from a later moment.
        if (auto it = lastDark.constFind(project.id); it != lastDark.constEnd()) previous = *it;
    }
    const std::array<float, 4> average = strip.averageColor(strip.extent());
    // Rounds to 8-bit levels, so 0.5 becomes 128; values outside 0 to 1 are clamped first.
    auto byte = [](float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0); };
    const double L = (0.299 * byte(average[0]) + 0.587 * byte(average[1]) + 0.114 * byte(average[2])) / 255;
    // Dark stays until brightness falls to 0.4 and light stays until it exceeds 0.64, so a strip
    // hovering near the middle does not flicker. At 0.5 either shade is kept, and a project
    // without a decision starts light.
    const double threshold = !previous ? 0.55 : (*previous ? 0.4 : 0.64);
    const bool dark = L > threshold;
    std::lock_guard guard(lock);
    darkGlyphs.insert(key, dark);
    lastDark.insert(project.id, dark);
    return dark;
}

Picture Composer::statusBarGlyphs(int W, int H, const QRectF& island, bool dark) {
    // The island is given in fractions of the screen. Its edges enter the key in thousandths and
    // its centre in ten-thousandths, so tiny differences reuse one bitmap.
    const QString key = QString::number(W) + QLatin1Char('x') + QString::number(H) + QLatin1Char('|') +
                        (dark ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|') +
                        QString::number(wholePart(island.left() * 1000)) + QLatin1Char('|') +
                        QString::number(wholePart(island.right() * 1000)) + QLatin1Char('|') +
                        QString::number(wholePart(island.center().y() * 10000));
    {
        std::lock_guard guard(lock);
        if (const Picture* hit = glyphs.find(key)) return *hit;
    }
    const double s = W / 393.0;
    const int G = std::max(1, int(nearest(56 * s)));
    const double left = W * island.left(), right = W * island.right();
    // The centre line, measured down from the top, follows the island but stays between 18 units
    // and 10 units above the bitmap's lower edge. At s = 3 and H = 2556 a centre of 0.02 gives 51
    // and is raised to 54, while 0.03 gives 77 and is kept.
    const double y = std::min(std::max(H * island.center().y(), 18 * s), G - 10 * s);

    QImage image(std::max(1, W), G, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&image);
        drawStatusBar(painter, dark ? QColor(Qt::black) : QColor(Qt::white), s, left, y, right, W);
    }
    // Pictures count y upwards, so the offset H - G brings the bitmap's top edge to the top of the
    // screen.
    const Picture picture = bake(Picture::fromImage(image, QPointF(0, H - G)));
    std::lock_guard guard(lock);
    glyphs.insert(key, picture);
    return picture;
}

Picture Composer::patchMask(double s, const QRectF& extent, const std::array<QRectF, 3>& rects) {
    // Seventeen significant digits tell any two different doubles apart, so a mask is not reused
    // for a slightly different geometry.
    QString key = QString::number(s, 'g', 17) + QLatin1Char('|');
    auto addRect = [&key](const QRectF& r) {
        key += QString::number(r.x(), 'g', 17) + QLatin1Char(',') + QString::number(r.y(), 'g', 17) +
               QLatin1Char(',') + QString::number(r.width(), 'g', 17) + QLatin1Char(',') +
               QString::number(r.height(), 'g', 17) + QLatin1Char('|');
    };
    addRect(extent);
    for (const QRectF& r : rects)
        addRect(roundedOut(r));
    {
        std::lock_guard guard(lock);
        if (const Picture* hit = patchMasks.find(key)) return *hit;
    }
    Picture mask = Picture::solid(Qt::black).cropped(extent);
    // Each white area is drawn one unit smaller on every side, which keeps most of the blurred
    // edge inside the area it covers.
    for (const QRectF& r : rects)
        mask = Picture::solid(Qt::white).cropped(roundedOut(r).adjusted(s, s, -s, -s)).over(mask);
    // Clamping before the blur extends the edge colours outwards; otherwise transparency from
    // outside would bleed in along the picture's border. The crop makes the result finite again.
    mask = bake(mask.clampedToExtent().gaussianBlur(1.2 * s).cropped(extent));
    std::lock_guard guard(lock);
    patchMasks.insert(key, mask);
    return mask;
}

// Draws in image coordinates, y downwards, with all parts centred on the line y. The clock sits
// between the screen's left edge and the island, the icons between the island and the right edge.
void Composer::drawStatusBar(QPainter& painter, const QColor& color, double s, double left, double y,
                             double right, double W) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);

    // Clock: capitals 13 points high whatever the density. The font is shaped at a large pixel size and
    // the outline scaled down, so fractional sizes and spacing stay exact.
    constexpr int kReference = 1000;
    const double capReference = QFontMetricsF(clockFont(100)).capHeight();
    // Solves for the size whose capitals are 13 units high: a capital height of 70 at 100 pixels
    // and s = 3 gives 3900 / 70, about 55.7. A font reporting no capital height gets a fixed ratio
    // instead.
    const double fontSize = capReference > 0 ? 1300 * s / capReference : 13 * s * 1.4;
    const double toReference = kReference / fontSize;
    QFont font = clockFont(kReference);
    // The spacing is enlarged here because the outline is shrunk by the same factor later.
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.2 * s * toReference);
    const QFontMetricsF metrics(font);
    const QString clock = QStringLiteral("9:41");
    const double textWidth = metrics.horizontalAdvance(clock) / toReference;
    const double capHeight = metrics.capHeight() / toReference;
    QPainterPath text;
    text.addText(0, 0, font, clock);
    QTransform place;
    // The baseline goes half a capital height below y, which centres the digits on it. The scale,
    // added last, acts on the outline first, so this offset is not shrunk.
    place.translate(4.6 * s + left / 2 - textWidth / 2, y + capHeight / 2);
    place.scale(1 / toReference, 1 / toReference);
    painter.drawPath(place.map(text));

    // The icons form a group 80.9 units wide, from the first bar to the battery cap's right edge
    // (51.9 + 26.3 + 1 + 1.7).
    const double x0 = (right + W) / 2 - 3.7 * s - 80.9 * s / 2;

    // Signal.
    QPainterPath bars;
    bars.setFillRule(Qt::WindingFill);
    const double lefts[4] = {0, 4.67, 9.34, 14.01};
    const double heights[4] = {4.0, 6.4, 8.7, 11.0};
    // The bars share the foot line y + 6.65 units, which is also the battery's lower edge, and
    // grow upwards from it.
    for (int i = 0; i < 4; ++i)
        bars.addRoundedRect(QRectF(x0 + lefts[i] * s, y + 6.65 * s - heights[i] * s, 3 * s, heights[i] * s),
                            s, s);
    painter.drawPath(bars);

    // Wi-Fi: two arcs and a wedge fanning over straight up.
    const QPointF centre(x0 + 34 * s, y + 6.85 * s);
    QPen pen(color, 2.5 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen);
    for (double radius : {12.4 * s, 7.4 * s}) {
        QPainterPath arc;
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // Qt counts angles anticlockwise from the right, so 132 degrees swept by -84 ends at 48,
        // symmetric about straight up. Moving to the start first avoids a stray line from the
        // path's origin.
        arc.arcMoveTo(box, 132);
        arc.arcTo(box, 132, -84);
        painter.drawPath(arc);
    }
    {
        const double radius = 3.6 * s;
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        QPainterPath wedge;
        wedge.moveTo(centre);
        wedge.arcTo(box, 132, -84);
        wedge.closeSubpath();
        painter.setBrush(color);
        // The thin round-joined outline softens the wedge's corners and makes it slightly larger.
        painter.setPen(QPen(color, 0.9 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(wedge);
    }

    // Battery: a full body and a rounded cap.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    QPainterPath battery;
    battery.setFillRule(Qt::WindingFill);
    const QRectF body(x0 + 51.9 * s, y - 6.65 * s, 26.3 * s, 13.3 * s);
    battery.addRoundedRect(body, 4.3 * s, 4.3 * s);
    const QRectF cap(body.right() + s, y - 2.35 * s, 1.7 * s, 4.7 * s);
    const double r = 1.7 * s;
    battery.moveTo(cap.topLeft());
    // The corner radius equals the cap's width, so each arc runs from its left edge to its right
    // edge, with 1.3 units of straight side between them.
    battery.arcTo(QRectF(cap.left() - r, cap.top(), 2 * r, 2 * r), 90, -90);
    battery.lineTo(cap.right(), cap.bottom() - r);
    battery.arcTo(QRectF(cap.left() - r, cap.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    battery.lineTo(cap.bottomLeft());
    battery.closeSubpath();
    painter.drawPath(battery);
}

} // namespace brisma
