// Draws the engine's pictures of docs/ from the real catalogue and resources: the background kinds, flat
// devices in portrait and landscape, and a turn.
//   build/bin/brisma_docs_pictures docs

#include "Cadrion/engine/Composer.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/CadrionProject.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

using namespace brisma;

namespace {

// These two values are the only state the functions share: main sets the folder once before any
// drawing, and save builds each path from it. Each sheet is made the same way: synthetic screens
// are painted, frameImage composes them into device frames, sheet tiles the frames and save writes
// the result.
QString outputDir;
// Goes from false to true and is never cleared, so one bad picture lets the rest be drawn and
// still makes main return 1.
bool failed = false;

void fail(const QString& sentence) {
    std::fprintf(stderr, "%s\n", qPrintable(sentence));
    failed = true;
}

// Gives callers a fresh project to adjust. The solid background is a starting value that each
// picture function replaces before composing.
CadrionProject project(const QString& device = QStringLiteral("iPhone 17 Pro"),
                       const QString& color = QStringLiteral("Cosmic Orange")) {
    CadrionProject p;
    p.device = device;
    p.color = color;
    p.background = QStringLiteral("solid:#336699");
    return p;
}

// A phone screen recording of a made-up app: a status bar of its own (replaced by the clean one), a title,
// a coloured card and a list.
QImage phoneScreen(int w, int h) {
    // The new image holds uninitialised pixels, so the fill of the whole rectangle has to come
    // before any other drawing.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // Coordinates are written for a screen 393 units wide and scaled by the width alone. At 1179
    // pixels s is 3, so the 15-unit text becomes 45 pixels. The height matters only to the bar at
    // the bottom.
    const double s = w / 393.0;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), QColor(246, 246, 250));
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(int(15 * s));
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(QColor(30, 30, 34));
    p.drawText(QPointF(36 * s, 34 * s), QStringLiteral("12:07"));
    p.drawText(QPointF(300 * s, 34 * s), QStringLiteral("LTE 48%"));
    font.setPixelSize(int(32 * s));
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.drawText(QPointF(20 * s, 110 * s), QStringLiteral("Today"));
    QLinearGradient card(0, 130 * s, w, 330 * s);
    card.setColorAt(0, QColor(255, 122, 89));
    card.setColorAt(1, QColor(255, 60, 130));
    p.setPen(Qt::NoPen);
    p.setBrush(card);
    p.drawRoundedRect(QRectF(20 * s, 130 * s, 353 * s, 200 * s), 22 * s, 22 * s);
    font.setPixelSize(int(24 * s));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPointF(40 * s, 290 * s), QStringLiteral("Morning run"));
    font.setPixelSize(int(15 * s));
    font.setWeight(QFont::Medium);
    p.setFont(font);
    p.drawText(QPointF(40 * s, 314 * s), QStringLiteral("5.2 km · 27 min"));
    const QColor dots[] = {QColor(52, 199, 89), QColor(0, 122, 255), QColor(175, 82, 222),
                           QColor(255, 149, 0)};
    const char* rows[] = {"Water", "Sleep", "Focus", "Steps"};
    // Row tops step by 72 units from 360 while each row is 60 high, which leaves gaps of 12 and
    // ends the list at 636. The bound must match the lengths of dots and rows. The percentages
    // come out as 60, 73, 86 and 99.
    for (int i = 0; i < 4; ++i) {
        const double y = 360 * s + i * 72 * s;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(20 * s, y, 353 * s, 60 * s), 14 * s, 14 * s);
        p.setBrush(dots[i]);
        p.drawEllipse(QRectF(36 * s, y + 16 * s, 28 * s, 28 * s));
        p.setPen(QColor(30, 30, 34));
        p.drawText(QPointF(78 * s, y + 36 * s), QString::fromLatin1(rows[i]));
        p.setPen(QColor(140, 140, 150));
        p.drawText(QPointF(300 * s, y + 36 * s), QString::number(60 + i * 13) + QStringLiteral("%"));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 24));
    // Placed from the bottom edge and centred by taking half of its 134 units from the middle. On
    // a 1179 by 2556 screen its top is at 2517 and it is 15 pixels high, leaving 24 below.
    p.drawRoundedRect(QRectF(w / 2.0 - 67 * s, h - 13 * s, 134 * s, 5 * s), 2.5 * s, 2.5 * s);
    return image;
}

// A landscape recording: a game-like scene with a level horizon.
QImage wideScreen(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h * 0.62);
    sky.setColorAt(0, QColor(40, 90, 190));
    sky.setColorAt(1, QColor(250, 170, 120));
    p.fillRect(QRectF(0, 0, w, h * 0.62), sky);
    QLinearGradient sea(0, h * 0.62, 0, h);
    sea.setColorAt(0, QColor(20, 70, 120));
    sea.setColorAt(1, QColor(8, 25, 50));
    p.fillRect(QRectF(0, h * 0.62, w, h * 0.38), sea);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 150));
    // The disc reaches from 0.47 to 0.65 of the height, past the horizon at 0.62, so it must be
    // painted after the sea or its lower edge would be covered.
    p.drawEllipse(QPointF(w * 0.7, h * 0.56), h * 0.09, h * 0.09);
    // Covers the seam between sky and sea. At a height of 1179 the seam lies at 730.98, inside
    // pixel row 730, and this band from 729.98 to 731.98 covers that row completely.
    p.fillRect(QRectF(0, h * 0.62 - 1, w, 2), QColor(255, 235, 200));
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(h / 14);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPointF(w * 0.05, h * 0.14), QStringLiteral("LEVEL 3"));
    return image;
}

// Composes one frame at time t, with a move if one is given, and checks its opacity before
// returning it. A frame with holes is reported through fail but still returned, so it appears in
// the sheet where it can be looked at.
QImage frameImage(Composer& composer, const CadrionProject& project, QSize size, const Picture& main,
                  double t = 0, const std::optional<PreviewMove>& move = std::nullopt) {
    const QImage image = composer.composite(project, t, size, main, {}, move).toImage(QRect(QPoint(0, 0), size));
    // Every background is opaque, so is every frame drawn over one.
    qsizetype holes = 0;
    // Reads byte 3 of each four-byte pixel as alpha. That fits ARGB32 on a little-endian machine
    // and RGBA8888; an image in another layout would make the count meaningless.
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            holes += row[4 * x + 3] != 255;
    }
    // A hole would show the page behind the picture: every background is opaque.
    if (holes != 0) fail(QStringLiteral("%1 transparent pixels in a frame of %2").arg(holes).arg(project.device));
    return image;
}

// Thumbnails laid out in rows with a caption under each.
QImage sheet(const QList<QPair<QString, QImage>>& cells, int columns, QSize cell) {
    const int caption = 44, gap = 24;
    // Rounds up so that a partly filled last row gets its space: 6 cells in 2 columns give 7 / 2 =
    // 3 rows, and 7 cells in 7 columns give 13 / 7 = 1. The column count must be above zero.
    const int rows = int((cells.size() + columns - 1) / columns);
    // One gap leads and one follows every column and row. Six cells of 640 by 480 in two columns
    // make 24 + 2 * 664 = 1352 by 24 + 3 * 548 = 1668 pixels.
    QImage out(gap + columns * (cell.width() + gap), gap + rows * (cell.height() + caption + gap),
               QImage::Format_ARGB32_Premultiplied);
    out.fill(QColor(250, 250, 252));
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(20);
    font.setWeight(QFont::Medium);
    p.setFont(font);
    for (int i = 0; i < cells.size(); ++i) {
        const int x = gap + (i % columns) * (cell.width() + gap);
        const int y = gap + (i / columns) * (cell.height() + caption + gap);
        // Fits the picture inside the cell without distortion, and the offsets below centre it. In
        // a 640 by 480 cell a 1920 by 1080 frame becomes 640 by 360 and moves down 60; a 1080 by
        // 1920 frame becomes 270 by 480 and moves right 185.
        const QImage thumb = cells[i].second.scaled(cell, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QPoint at(x + (cell.width() - thumb.width()) / 2, y + (cell.height() - thumb.height()) / 2);
        p.drawImage(at, thumb);
        p.setPen(QColor(60, 60, 67));
        // Positioned from the cell, not from the thumbnail, so captions in a row line up even when
        // the pictures differ in height.
        p.drawText(QRectF(x, y + cell.height() + 8, cell.width(), caption - 8),
                   Qt::AlignHCenter | Qt::AlignTop, cells[i].first);
    }
    return out;
}

// Qt picks the file format from the suffix of the name. A failed write is recorded and the run
// goes on; a successful one prints the path.
void save(const QImage& image, const QString& name) {
    const QString path = QDir(outputDir).filePath(name);
    if (!image.save(path)) fail(QStringLiteral("Could not write %1.").arg(path));
    else std::printf("%s\n", qPrintable(path));
}

void backgrounds() {
    Composer& composer = Composer::shared();
    const Picture main = Picture::fromImage(phoneScreen(1179, 2556));
    const QSize size(1080, 1920);
    CadrionProject p = project();
    p.cleanStatusBar = true;
    QList<QPair<QString, QImage>> cells;
    // Renders at once, so one project can be changed step by step between calls without affecting
    // the cells already added.
    auto add = [&](const QString& caption, const CadrionProject& q) {
        cells.append({caption, frameImage(composer, q, size, main)});
    };

    p.background = QStringLiteral("aurora");
    add(QStringLiteral("Gradient · Aurora"), p);
    p.background = QStringLiteral("solid:#1C1C1E");
    add(QStringLiteral("Colour · #1C1C1E"), p);
    p.background = QStringLiteral("preset:monterey");
    add(QStringLiteral("Photo · Monterey"), p);
    p.bgBlur = 0.6;
    add(QStringLiteral("Photo · blurred 60 %"), p);
    // The same project goes on to the pattern cells, which would otherwise be blurred too.
    p.bgBlur.reset();
    const QStringList backgrounds = {QStringLiteral("light-wave"), QStringLiteral("dusk"),
                                     QStringLiteral("mint"),       QStringLiteral("preset:sage"),
                                     QStringLiteral("deep-wave"),  QStringLiteral("sand"),
                                     QStringLiteral("coral")};
    int i = 0;
    for (BackgroundPattern pattern : allCases<BackgroundPattern>()) {
        if (pattern == BackgroundPattern::None) continue;
        // The counter moves only for patterns that are drawn, as None is skipped before it. The
        // remainder wraps the list, so an eighth pattern would use the first background again.
        p.background = backgrounds[i++ % backgrounds.size()];
        p.bgPattern = rawValue(pattern);
        // A pattern without an entry here is still drawn, but value() returns an empty string and
        // the caption ends after the dot.
        static const QHash<BackgroundPattern, QString> names = {
            {BackgroundPattern::Grid, QStringLiteral("Grid")},
            {BackgroundPattern::CuttingMat, QStringLiteral("Cutting mat")},
            {BackgroundPattern::Dots, QStringLiteral("Dots")},
            {BackgroundPattern::Crosses, QStringLiteral("Crosses")},
            {BackgroundPattern::XMarks, QStringLiteral("X marks")},
            {BackgroundPattern::Stripes, QStringLiteral("Stripes")},
            {BackgroundPattern::Grain, QStringLiteral("Grain")}};
        add(QStringLiteral("Pattern · ") + names.value(pattern), p);
    }
    // The cell is exactly a quarter of the 1080 by 1920 frame in each direction, so thumbnails
    // fill their cells without margins.
    save(sheet(cells, 6, QSize(270, 480)), QStringLiteral("backgrounds.png"));
}

void flatDevices() {
    Composer& composer = Composer::shared();
    const Picture tall = Picture::fromImage(phoneScreen(1179, 2556));
    const Picture wide = Picture::fromImage(wideScreen(2556, 1179));
    QList<QPair<QString, QImage>> cells;
    struct Model {
        const char* device;
        const char* color;
        const char* background;
    };
    const Model models[] = {{"iPhone 17 Pro", "Cosmic Orange", "preset:desert"},
                            {"iPhone Air", "Sky Blue", "light-wave"},
                            {"iPhone 17", "Lavender", "lilac"}};
    // Each model adds its portrait cell and then its landscape cell, which the two-column sheet
    // turns into one row per device. A new project per pass keeps the landscape settings from
    // reaching the next portrait.
    for (const Model& m : models) {
        CadrionProject p = project(QString::fromLatin1(m.device), QString::fromLatin1(m.color));
        p.cleanStatusBar = true;
        p.background = QString::fromLatin1(m.background);
        cells.append({QString::fromLatin1(m.device) + QStringLiteral(" · portrait"),
                      frameImage(composer, p, QSize(1080, 1920), tall)});
        p.landscape = true;
        p.aspect = CanvasAspect::Wide;
        cells.append({QString::fromLatin1(m.device) + QStringLiteral(" · landscape"),
                      frameImage(composer, p, QSize(1920, 1080), wide)});
    }
    save(sheet(cells, 2, QSize(640, 480)), QStringLiteral("flat-devices.png"));
}

void deviceTurn() {
    Composer& composer = Composer::shared();
    const Picture wide = Picture::fromImage(wideScreen(2556, 1179));
    CadrionProject p = project(QStringLiteral("iPhone 17 Pro"), QStringLiteral("Cosmic Orange"));
    p.background = QStringLiteral("light-wave");
    p.landscape = true;
    // All the frames share this one move and project; only the time passed to frameImage differs.
    const PreviewMove turn = TurnMove{0, 0, 90, 0};
    QList<QPair<QString, QImage>> cells;
    // The samples are closer together between 0.5 and 0.7. Captions show one decimal, so finer
    // times would be rounded, and more than seven would wrap to a second row unless the column
    // count below grows too.
    for (double t : {0.0, 0.3, 0.5, 0.6, 0.7, 0.9, 1.2})
        cells.append({QStringLiteral("t = %1 s").arg(t, 0, 'f', 1),
                      frameImage(composer, p, QSize(1080, 1920), wide, t, turn)});
    save(sheet(cells, 7, QSize(270, 480)), QStringLiteral("device-turn.png"));
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before the application object is built, because Qt chooses its platform plugin
    // there. The offscreen one needs no display, and this replaces any value already in the
    // environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after Qt has removed the options it recognises from argc, so just the program name
    // and the folder should remain. Wrong usage returns 2, other failures 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder to write the pictures into>\n", argv[0]);
        return 2;
    }
    outputDir = QString::fromLocal8Bit(argv[1]);
    // mkpath creates missing parents and also succeeds when the folder already exists, so repeated
    // runs can use the same one.
    if (!QDir().mkpath(outputDir)) {
        std::fprintf(stderr, "Could not make the folder %s.\n", argv[1]);
        return 1;
    }
    // Stops before any drawing, so a build without device frames writes no pictures at all.
    if (BezelInfo::all().isEmpty()) {
        std::fprintf(stderr, "No device frames among the resources; build the brisma_bezels target first.\n");
        return 1;
    }
    backgrounds();
    flatDevices();
    deviceTurn();
    return failed ? 1 : 0;
}
