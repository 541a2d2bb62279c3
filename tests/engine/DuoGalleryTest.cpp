// The foldable drawn with the frame pictures the application ships: every pose and a fold from closed to
// open, over a real background. With BRISMA_DUO_PICTURES naming a folder the frames are written there
// (docs/ keeps a copy) so a person can look at them.

#include "Cadrion/engine/DuoRendering.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/CadrionProject.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

using namespace brisma;

namespace {

// A screen with something on it: a wallpaper, a title and a few cards, so that orientation, cropping and
// perspective are visible.
QImage screenImage(QSize size, QColor top, QColor bottom, const QString& title) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient wall(0, 0, size.width() * 0.3, size.height());
    wall.setColorAt(0, top);
    wall.setColorAt(1, bottom);
    p.fillRect(image.rect(), wall);
    const double u = std::min(size.width(), size.height()) / 100.0;
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(int(9 * u));
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(7 * u, 9 * u, size.width() - 14 * u, 14 * u), Qt::AlignLeft | Qt::AlignVCenter, title);
    const int columns = size.width() > size.height() ? 3 : 2;
    const double gap = 5 * u, w = (size.width() - gap * (columns + 1)) / columns, h = w * 0.62;
    for (int i = 0; i < columns * 4; ++i) {
        const QRectF card(gap + (i % columns) * (w + gap), 28 * u + (i / columns) * (h + gap), w, h);
        if (card.top() > size.height()) break;
        QPainterPath path;
        path.addRoundedRect(card, 3.5 * u, 3.5 * u);
        p.fillPath(path, QColor(255, 255, 255, i % 3 == 0 ? 235 : 170));
        p.fillRect(QRectF(card.left() + 4 * u, card.top() + 4 * u, w * 0.5, 2.4 * u),
                   QColor(30, 40, 60, 200));
        p.fillRect(QRectF(card.left() + 4 * u, card.top() + 8.5 * u, w * 0.3, 1.8 * u),
                   QColor(30, 40, 60, 110));
    }
    return image;
}

CadrionProject duoProject(DuoPose pose) {
    CadrionProject p;
    p.device = CadrionProject::kDuoDevice;
    p.color = QStringLiteral("Night Sky");
    p.background = QStringLiteral("light-wave");
    p.deviceScale = 0.86;
    p.cleanStatusBar = false;
    p.duration = 10;
    p.trimEnd = 10;
    p.duoStyleName = QStringLiteral("3d");
    p.duoPoseName = rawValue(pose);
    p.duoFill = true;
    return p;
}

void keep(const QImage& image, const QString& name) {
    const QString folder = qEnvironmentVariable("BRISMA_DUO_PICTURES");
    if (!folder.isEmpty() && QDir().mkpath(folder)) image.save(QDir(folder).filePath(name + ".png"));
}

// Pixels of the canvas the device covers (foreground alpha above half).
int covered(const QImage& front) {
    int n = 0;
    for (int y = 0; y < front.height(); ++y)
        for (int x = 0; x < front.width(); ++x)
            n += qAlpha(front.pixel(x, y)) > 128;
    return n;
}

class DuoGallery : public ::testing::Test {
protected:
    void SetUp() override {
        if (!BezelInfo::lookup(CadrionProject::kDuoDevice, QStringLiteral("Night Sky"), kDuoInnerScreen))
            GTEST_SKIP() << "no device frames in " << qPrintable(qEnvironmentVariable("BRISMA_RESOURCES"));
    }
    Composer composer;
    const Picture inner = Picture::fromImage(screenImage(
        QSize(2340, 1600), QColor(72, 110, 230), QColor(170, 90, 220), QStringLiteral("Inner screen")));
    const Picture cover = Picture::fromImage(
        screenImage(QSize(1179, 2556), QColor(250, 150, 70), QColor(230, 70, 110), QStringLiteral("Cover")));
    const QSize canvas{1280, 720};
};

} // namespace

TEST_F(DuoGallery, EveryPoseDrawsAWholeDevice) {
    int smallest = std::numeric_limits<int>::max(), largest = 0;
    for (DuoPose pose : {DuoPose::Closed, DuoPose::Book, DuoPose::Open, DuoPose::OpenPortrait,
                         DuoPose::Handheld, DuoPose::Tabletop, DuoPose::Tent}) {
        SCOPED_TRACE(rawValue(pose).toStdString());
        const CadrionProject p = duoProject(pose);
        const QRect all(QPoint(0, 0), canvas);
        const QImage front = composer.foreground(inner, cover, p, 0, canvas, std::nullopt).toImage(all);
        const int area = covered(front);
        smallest = std::min(smallest, area);
        largest = std::max(largest, area);
        // Inside the canvas with a margin, never cut off.
        for (int x = 0; x < canvas.width(); ++x) {
            ASSERT_EQ(qAlpha(front.pixel(x, 0)), 0);
            ASSERT_EQ(qAlpha(front.pixel(x, canvas.height() - 1)), 0);
        }
        keep(composer.composite(p, 0, canvas, inner, cover, std::nullopt).toImage(all),
             "duo-pose-" + rawValue(pose));
    }
    // One scale for every pose: the open device is the largest outline, the closed one about half of it.
    EXPECT_GT(smallest, largest / 4);
}

TEST_F(DuoGallery, FoldFromClosedToOpenIsContinuous) {
    const CadrionProject p = duoProject(DuoPose::Open);
    const DuoPreviewMove fold{DuoPreviewMove::Origin::pose(DuoPose::Closed), DuoPose::Open, 0};
    const QSize cell(640, 360);
    const int steps = 7;
    QImage strip(cell.width() * steps, cell.height(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&strip);
    QImage previous;
    for (int i = 0; i < steps; ++i) {
        const double t = 1.2 * i / (steps - 1);
        const QImage frame = composer.composite(p, t, cell, inner, cover, PreviewMove(fold))
                                 .toImage(QRect(QPoint(0, 0), cell));
        painter.drawImage(QPoint(i * cell.width(), 0), frame);
        if (!previous.isNull()) {
            EXPECT_NE(frame, previous) << t;
        }
        previous = frame;
    }
    painter.end();
    // The end of the fold is the still open device.
    EXPECT_EQ(
        previous,
        composer.composite(p, 1.2, cell, inner, cover, std::nullopt).toImage(QRect(QPoint(0, 0), cell)));
    keep(strip, QStringLiteral("duo-fold-closed-to-open"));
}

// The moving and the still device are drawn by different roads (turning screen pictures mapped per frame,
// cached rig layers with screen textures); at the ends of a fold they must meet.
TEST_F(DuoGallery, FoldsStartAndEndOnTheStillPictures) {
    const QSize cell(480, 270);
    const QRect all(QPoint(0, 0), cell);
    auto difference = [](const QImage& a, const QImage& b) {
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                       std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
            }
        return sum / (a.width() * a.height() * 4.0);
    };
    struct Case {
        DuoPose from, to;
        bool tall;
    };
    for (const Case c :
         {Case{DuoPose::Closed, DuoPose::Open, false}, Case{DuoPose::Open, DuoPose::OpenPortrait, true},
          Case{DuoPose::Tent, DuoPose::Tabletop, false}, Case{DuoPose::Book, DuoPose::Tent, false}}) {
        SCOPED_TRACE(rawValue(c.from).toStdString() + " to " + rawValue(c.to).toStdString());
        const Picture& content = c.tall ? cover : inner;
        const DuoPreviewMove fold{DuoPreviewMove::Origin::pose(c.from), c.to, 0};
        const QImage first =
            composer.foreground(content, cover, duoProject(c.from), 0, cell, PreviewMove(fold)).toImage(all);
        const QImage last =
            composer.foreground(content, cover, duoProject(c.from), 1.1999, cell, PreviewMove(fold))
                .toImage(all);
        EXPECT_LT(
            difference(first,
                       composer.foreground(content, cover, duoProject(c.from), 0, cell, {}).toImage(all)),
            0.5);
        EXPECT_LT(
            difference(last, composer.foreground(content, cover, duoProject(c.to), 0, cell, {}).toImage(all)),
            0.5);
    }
}
