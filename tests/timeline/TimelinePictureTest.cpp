// Renders the clip timeline and the zoom lane in light and dark into docs/timeline.png: two clips whose
// thumbnails come from real movies through the media layer's image generator, the active clip's outline, a
// trim drag in progress with its length label, and two zooms in the lane.

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/media/Asset.h"
#include "Cadrion/media/ImageGenerator.h"
#include "Cadrion/timeline/ClipTimeline.h"
#include "Cadrion/timeline/TrimLengthLabel.h"
#include "Cadrion/timeline/ZoomLane.h"
#include "support/DocsOutput.h"
#include "support/MoviePipe.h"
#include "timeline/FakeTimelineHost.h"
#include "timeline/TimelineFixtures.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::test;

namespace {

constexpr int kMovieWidth = 280, kMovieHeight = 600, kFps = 10;
constexpr double kSeconds = 6;

// A phone screen of a scrolling feed whose colours drift with time, so the thumbnails along a clip differ.
QImage feedFrame(int n, QColor top, QColor bottom) {
    QImage image(kMovieWidth, kMovieHeight, QImage::Format_RGB888);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double f = double(n) / (kSeconds * kFps);
    const QColor tint = QColor::fromHsvF(std::fmod(top.hsvHueF() + 0.18 * f, 1.0), top.hsvSaturationF(), top.valueF());
    QLinearGradient backdrop(0, 0, 0, kMovieHeight);
    backdrop.setColorAt(0, tint);
    backdrop.setColorAt(1, bottom);
    p.fillRect(image.rect(), backdrop);
    p.setPen(Qt::NoPen);
    const double scroll = std::fmod(n * 14.0, 300.0);
    for (int card = 0; card < 4; ++card) {
        const double y = 150 + card * 300 - scroll;
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawRoundedRect(QRectF(20, y, kMovieWidth - 40, 260), 28, 28);
        p.setBrush(tint.darker(110 + 15 * (card % 3)));
        p.drawRoundedRect(QRectF(36, y + 16, kMovieWidth - 72, 170), 18, 18);
    }
    // The status bar stays put.
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRect(QRectF(0, 0, kMovieWidth, 110));
    return image;
}

QString makeFeed(const QString& folder, const QString& name, QColor top, QColor bottom) {
    const QString path = QDir(folder).filePath(name);
    QStringList args = rawFramesInput(kMovieWidth, kMovieHeight, kFps);
    args << "-c:v" << "libx264" << "-pix_fmt" << "yuv420p" << path;
    const bool ok = pipeFrames(args, int(kSeconds * kFps), [&](int n) { return feedFrame(n, top, bottom); });
    return ok ? path : QString();
}

// As the editor samples them: n frames at (k + 0.5) × duration / n, at most 140 × 300.
QList<QImage> thumbnailsOf(const QString& path, int count) {
    const AssetPtr asset = Asset::load(path);
    if (!asset) return {};
    ImageGenerator generator(asset);
    generator.maximumSize = QSize(140, 300);
    generator.requestedTimeToleranceBefore = MediaTime::zero();
    generator.requestedTimeToleranceAfter = MediaTime::fromSeconds(0.3);
    QList<QImage> images;
    const double duration = asset->duration().seconds();
    for (int k = 0; k < count; ++k) {
        const auto result = generator.imageAt(MediaTime::fromSeconds((k + 0.5) * duration / count));
        if (!result.image.isNull()) images.append(result.image);
    }
    return images;
}

// At twice the density, as on a high-resolution screen.
QImage shoot(QWidget& window) {
    QImage shot(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(2);
    window.render(&shot);
    return shot;
}

// The strip at rest, then with the first clip's end handle dragged 60 points to the left and held.
QList<QImage> renderScheme(AppearanceMode mode, FakeTimelineHost& host) {
    AppSettings::shared().setAppearance(mode);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(28, 44, 28, 24);
    column->setSpacing(12);
    auto* timeline = new ClipTimeline(&host);
    auto* lane = new ZoomLane(&host);
    column->addWidget(timeline);
    column->addWidget(lane);
    window.resize(760, 10);
    window.resize(760, window.sizeHint().height());
    window.setAutoFillBackground(true);
    window.show();
    QApplication::processEvents();
    const QImage idle = shoot(window);

    const QPoint handle = timeline->handleTab(ClipEdge::end).center().toPoint();
    const QPoint to = handle - QPoint(60, 0);
    QTest::mousePress(timeline, Qt::LeftButton, {}, handle);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), timeline->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(timeline, &move);
    QTest::qWait(700); // the label has faded in and the playhead out
    const QImage dragging = shoot(window);
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, to);
    return {idle, dragging};
}

} // namespace

TEST(TimelinePicture, TwoClipsATrimInProgressAndTwoZooms) {
    QTemporaryDir dir;
    const QString warm = makeFeed(dir.path(), "warm.mp4", QColor(0xFF, 0x9F, 0x43), QColor(0xEE, 0x5A, 0x6F));
    const QString cool = makeFeed(dir.path(), "cool.mp4", QColor(0x4F, 0xAC, 0xFE), QColor(0x43, 0x3E, 0xA8));
    ASSERT_FALSE(warm.isEmpty());
    ASSERT_FALSE(cool.isEmpty());

    CadrionProject project;
    project.clipList = QList<Clip>{sourceClip(0.5, 5.5, {}, kSeconds, "warm.mp4"),
                                   sourceClip(0, 6, 2.0, kSeconds, "cool.mp4")};
    project.zooms = {zoomOver(1.0, 2.2), zoomOver(5.6, 1.6, 2.0)};
    FakeTimelineHost host(project);
    host.thumbs.insert("warm.mp4", thumbnailsOf(warm, 12));
    host.thumbs.insert("cool.mp4", thumbnailsOf(cool, 12));
    ASSERT_EQ(host.thumbs["warm.mp4"].size(), 12);
    ASSERT_EQ(host.thumbs["cool.mp4"].size(), 12);
    host.time = 2.1;
    host.selection = project.zooms[0].id;

    AppSettings::shared().installOnApplication();
    QList<QImage> shots = renderScheme(AppearanceMode::light, host);
    EXPECT_FALSE(host.trimming);
    host.current = project;
    shots += renderScheme(AppearanceMode::dark, host);
    AppSettings::shared().setAppearance(AppearanceMode::system);

    const QImage& first = shots.first();
    QImage sheet(first.width(), first.height() * int(shots.size()), QImage::Format_RGB32);
    QPainter p(&sheet);
    for (qsizetype i = 0; i < shots.size(); ++i)
        p.drawImage(QRect(0, int(i) * first.height(), first.width(), first.height()), shots[i]);
    p.end();
    EXPECT_GT(qGray(shots[0].pixel(4, 4)), 200);
    EXPECT_LT(qGray(shots[2].pixel(4, 4)), 60);
    ASSERT_TRUE(sheet.save(docsOutputPath(QStringLiteral("timeline.png"))));
}
