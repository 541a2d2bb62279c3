// Renders of warps and scales run many at once over the shared pool, while other renders keep it busy, must
// give exactly the pixels of a render on one thread: tile splitting, the caller's share of the work,
// pyramids built on first use and the parts of a render computed side by side are all in play.
#include "Cadrion/picture/Picture.h"

#include <QPainter>
#include <QtConcurrent>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

using brisma::Picture;
using brisma::RenderOptions;

namespace {

// A phone-screen-like picture with fine detail everywhere and an opaque edge column on each side.
QImage screenImage(int w, int h) {
    // Every pixel is opaque, so the premultiplied bytes equal the straight colours and no channel
    // can exceed alpha, whatever the patterns below produce.
    QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y) {
        uchar* p = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // Red climbs by 7 per column and 1 per row before wrapping at 256, so neighbouring
            // pixels differ and a sample taken one pixel off shows up in the comparison.
            p[4 * x + 0] = uchar((x * 7 + y) & 255);
            // The product is taken before the mask: at x = 9, y = 10 the cell is 3 ^ 2 = 1, giving
            // 13. Green is constant over blocks 3 wide and 5 high.
            p[4 * x + 1] = uchar(((x / 3) ^ (y / 5)) * 13 & 255);
            p[4 * x + 2] = uchar(x == 0 || x == w - 1 ? 255 : (y * 3) & 255);
            p[4 * x + 3] = 255;
        }
    }
    return img;
}

// Holds a function rather than a finished picture, so the test can build the same warp again from
// a new source in each round.
struct Recipe {
    const char* name;
    std::function<Picture(const Picture& src)> make;
};

// Warps as the engine draws them: steep faces, shrinks, turns, warps of composed pictures and of blurs.
std::vector<Recipe> recipes() {
    return {
        {"steep perspective",
         [](const Picture& s) {
             // Corners go top left, top right, bottom right, bottom left, with y pointing up. The
             // top edge is 340 wide and the bottom 680, so the shrink varies from row to row.
             return s.perspective(s.extent(), {180, 470}, {520, 470}, {690, 20}, {10, 20});
         }},
        {"folded half",
         [](const Picture& s) {
             return s.perspective(s.extent(), {300, 490}, {420, 440}, {420, 60}, {300, 10});
         }},
        {"turned shrink",
         [](const Picture& s) {
             // QTransform products apply the left factor first: shrink, then turn, then move.
             // Another order would also scale or turn the offset.
             return s.transformed(QTransform::fromScale(0.37, 0.37) * QTransform().rotate(7) *
                                  QTransform::fromTranslate(220.3, 40.6));
         }},
        {"scale to the canvas",
         [](const Picture& s) {
             return s.transformed(QTransform::fromScale(0.61, 0.47) * QTransform::fromTranslate(10.25, 3.5));
         }},
        {"quarter turn to the canvas",
         [](const Picture& s) {
             // The turn swaps the sides to 1278 x 590, so the scaled result is about 524 x 195 and
             // fits inside the 700 x 500 region.
             return s.quarterTurned(1).transformed(QTransform::fromScale(0.41, 0.33) *
                                                   QTransform::fromTranslate(10.5, 2.25));
         }},
        {"a bitmap over another, partly stored from their bytes",
         [](const Picture& s) { return s.translated(-40, -300).over(s); }},
        {"enlarged",
         [](const Picture& s) {
             // Scaled to 1003 x 2172.6 and moved, the picture spans x from -300.5 to 702.5 and y
             // from -900.2 to 1272.4, covering the whole region with no edge in sight.
             return s.transformed(QTransform::fromScale(1.7, 1.7) *
                                  QTransform::fromTranslate(-300.5, -900.2));
         }},
        {"perspective of a composed picture",
         [](const Picture& s) {
             const Picture composed =
                 s.over(Picture::solid(QColor(0, 0, 0))).cropped(s.extent().adjusted(3.5, 2, -3.5, -2));
             return composed.perspective(s.extent(), {100, 480}, {600, 430}, {640, 40}, {60, 5});
         }},
        {"perspective of a shaded half",
         [](const Picture& s) {
             const QRectF e = s.extent();
             const Picture ramp =
                 Picture::linearGradient({0, 0}, QColor(0, 0, 0), {e.width(), 0}, QColor(255, 255, 255));
             // The clamp repeats the edge pixels so the blur does not fade at the border. It also
             // makes the picture infinite, hence the crop back to e. The ramp raises the blur from
             // none at the left to its full radius at the right.
             const Picture shaded = s.clampedToExtent().maskedVariableBlur(ramp, 9).cropped(e);
             return shaded.perspective(e, {200, 450}, {560, 480}, {560, 30}, {200, 60});
         }},
        {"two faces of one turned screen",
         [](const Picture& s) {
             // Both faces' warps read the turned screen, each its own half: it is drawn once for both.
             const Picture screen = s.over(Picture::solid(QColor(0, 0, 0)))
                                        .cropped(s.extent().adjusted(4, 4, -4, -4))
                                        .rotated(4, s.extent().center());
             // The halves meet at x = 295 in the source, and their quads share the edge from (330,
             // 430) to (330, 60).
             const QRectF l(0, 0, 295, 1278), r(295, 0, 295, 1278);
             return screen.cropped(l)
                 .perspective(l, {40, 470}, {330, 430}, {330, 60}, {40, 20})
                 .over(screen.cropped(r).perspective(r, {330, 430}, {660, 490}, {660, 10}, {330, 60}));
         }},
        {"blurs beside each other and under a warp",
         [](const Picture& s) {
             // The two blurs meet at x = 300 without overlapping. The second crop runs to x = 700,
             // past the 590 pixel source, where the clamp supplies the colours.
             const Picture soft = s.clampedToExtent().gaussianBlur(2.5).cropped(QRectF(0, 0, 300, 500));
             const Picture wide = s.clampedToExtent().gaussianBlur(30).cropped(QRectF(300, 0, 400, 500));
             return soft.perspective(QRectF(0, 0, 300, 500), {10, 480}, {290, 440}, {290, 50}, {10, 10})
                 .over(wide);
         }},
        {"frame over a warped screen",
         [](const Picture& s) {
             const Picture frame = Picture::solid(QColor(40, 40, 40, 200)).cropped(QRectF(90, 0, 40, 500));
             const Picture mask = Picture::solid(QColor(255, 255, 255)).cropped(QRectF(95, 10, 500, 480));
             const Picture screen = s.transformed(QTransform::fromScale(0.45, 0.2) * QTransform().rotate(-3) *
                                                  QTransform::fromTranslate(100, 30));
             // With an empty background, nothing of the screen remains outside the mask, and the
             // translucent frame lies over what is left.
             return frame.over(screen.blendWithAlphaMask(Picture(), mask));
         }},
    };
}

// Compares whole 32-bit pixels over the size of a, so b must be at least as large. The string is
// written only for the first mismatch and stays untouched when the images agree.
int differingPixels(const QImage& a, const QImage& b, QString* first) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const quint32*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const quint32*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (p[x] != q[x]) {
                if (!n)
                    *first = QString("(%1, %2 from the top): %3 instead of %4")
                                 .arg(x)
                                 .arg(y)
                                 .arg(p[x], 8, 16)
                                 .arg(q[x], 8, 16);
                ++n;
            }
    }
    return n;
}

} // namespace

TEST(PictureStress, ConcurrentWarpsMatchASingleThreadedRender) {
    const QImage img = screenImage(590, 1278);
    const QRect region(0, 0, 700, 500);
    const auto list = recipes();
    std::vector<QImage> want;
    // One thread and no dithering give the reference. Its order follows the recipe list, since
    // results are later matched to it by index.
    for (const Recipe& r : list)
        want.push_back(r.make(Picture::fromImage(img)).toImage(region, false, RenderOptions{1, false}));

    // Other renders keep the pool busy the whole time.
    std::atomic<bool> stop{false};
    std::vector<std::thread> noise;
    const Picture busy =
        Picture::fromImage(img).clampedToExtent().gaussianBlur(12).cropped(QRectF(0, 0, 900, 900));
    for (int t = 0; t < 3; ++t)
        noise.emplace_back([&] {
            // The images are thrown away; only the load matters. The flag is checked between
            // renders, so a thread finishes its current one before it ends.
            while (!stop.load())
                busy.toImage(QRect(0, 0, 900, 900));
        });

    const int copies = 4;
    for (int round = 0; round < 6; ++round) {
        // Fresh pictures each round: their pyramids are built by whichever render comes first.
        const Picture src = Picture::fromImage(img);
        std::vector<Picture> pictures;
        for (const Recipe& r : list)
            pictures.push_back(r.make(src));
        // Copies of a recipe sit next to each other: i / copies is the recipe and i % copies the
        // copy, so i = 7 is copy 3 of recipe 1. Four neighbouring values of i take in all three
        // remainders by 3, so each recipe is rendered in each of the three ways below.
        const int n = int(list.size()) * copies;
        // Sized before the threads start, so each writes its own element and the vector never
        // reallocates under them.
        std::vector<QImage> got(static_cast<size_t>(n));
        std::latch start(n);
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                // No render begins until all n threads have arrived, which makes first use of the
                // shared pictures collide. The latch count must equal the number of threads, or
                // they would wait forever.
                start.arrive_and_wait();
                // Some on every core, some limited, some from a thread of the application's pool.
                const RenderOptions options{i % 3 == 1 ? 2 : 0, false};
                // Waiting for the result keeps the locals captured by reference alive until the
                // pool job is done.
                if (i % 3 == 2)
                    got[size_t(i)] = QtConcurrent::run([&] {
                                         return pictures[size_t(i / copies)].toImage(region, false, options);
                                     }).result();
                else
                    got[size_t(i)] = pictures[size_t(i / copies)].toImage(region, false, options);
            });
        // All writers must have finished before their images are read. The next round then
        // replaces the pictures and results.
        for (auto& t : threads)
            t.join();
        for (int i = 0; i < n; ++i) {
            QString first;
            const int d = differingPixels(got[size_t(i)], want[size_t(i / copies)], &first);
            ASSERT_EQ(d, 0) << list[size_t(i / copies)].name << ", round " << round << ", copy " << i % copies
                            << ": first at " << qPrintable(first);
        }
    }
    // Must come before the joins, because the noise threads loop until they see it.
    stop = true;
    for (auto& t : noise)
        t.join();
}
