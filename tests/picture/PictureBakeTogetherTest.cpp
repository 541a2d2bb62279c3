// Pictures baked together with their levels made by the bake's own tiles, against one render of them side
// by side and their levels made afterwards.
#include "Cadrion/picture/Picture.h"
#include "Cadrion/picture/PictureBitmapNode.h"

#include <QImage>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

using brisma::Picture;
using brisma::picture_detail::BitmapNode;
using brisma::picture_detail::Grid;
using brisma::picture_detail::parallelFor;
using brisma::picture_detail::setWorkerCount;
using brisma::picture_detail::workerCount;

namespace {

Picture noise(int w, int h, bool bgra) {
    QImage image(w, h, bgra ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned n = unsigned(x * 7919 + y * 104729) * 2654435761u;
            const int a = 128 + int(n & 127);
            image.setPixel(x, y,
                           qRgba(int(n >> 24) * a / 255, int((n >> 16) & 255) * a / 255,
                                 int((n >> 8) & 255) * a / 255, a));
        }
    return Picture::fromImage(image, QPointF(-5, 3));
}

// The bake it replaces: one render of the pictures side by side, cut apart, then the cuts from them, then
// their levels.
std::vector<Picture> bakedSideBySide(const std::vector<Picture>& pictures,
                                     const std::vector<double>& footprints,
                                     const std::vector<Picture::BakeCut>& cuts, int threads) {
    Picture block;
    std::vector<QRect> places;
    int x = 0;
    for (const Picture& p : pictures) {
        const QRect r = p.isInfinite() ? QRect() : p.pixelExtent();
        places.push_back(r.isEmpty() ? QRect() : QRect(x, 0, r.width(), r.height()));
        if (r.isEmpty()) continue;
        block = p.translated(x - r.x(), -r.y()).over(block);
        x += r.width();
    }
    const Picture baked = block.baked(8192, {threads, false});
    std::vector<Picture> result;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const QRect r = places[i].isEmpty() ? QRect() : pictures[i].pixelExtent();
        result.push_back(places[i].isEmpty()
                             ? pictures[i]
                             : baked.cropped(QRectF(places[i])).translated(r.x() - places[i].x(), r.y()));
    }
    std::vector<double> levels = footprints;
    levels.resize(pictures.size());
    for (const Picture::BakeCut& cut : cuts) {
        result.push_back(result[cut.picture].cropped(QRectF(cut.rect)));
        levels.push_back(levels[cut.picture]);
    }
    Picture::prepareLevels(result, levels, threads);
    return result;
}

bool sameBytes(const Grid& a, const Grid& b) {
    if (a.w != b.w || a.h != b.h) return false;
    for (int j = 0; j < a.h; ++j)
        if (std::memcmp(static_cast<const uint8_t*>(a.row0) + j * a.stride,
                        static_cast<const uint8_t*>(b.row0) + j * b.stride, size_t(a.w) * 4) != 0)
            return false;
    return true;
}

bool sameImages(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0) return false;
    return true;
}

// The picture seen at an angle, shrunk by about `shrink` at its far side.
QImage warped(const Picture& p, double shrink) {
    const QRectF e = p.extent();
    const double w = e.width() / shrink, h = e.height() / shrink;
    return p.perspective(e, {1, h + 1}, {w + 1, 0.7 * h + 1}, {w + 1, 0.3 * h + 1}, {1, 1})
        .toImage(QRect(0, 0, int(w) + 3, int(h) + 3));
}

// Halves costly enough that their bake is still running when the caller reads them: warps of noise, one
// behind a blur computed before the tiles, with levels from the bake and a cut with levels of its own.
struct Halves {
    std::vector<Picture> pictures = {
        noise(611, 427, false).scaled(0.83, 0.79).translated(0.4, -0.2),
        noise(430, 380, true).clampedToExtent().gaussianBlur(1.5).cropped(QRectF(-5, 3, 430, 380)),
    };
    std::vector<double> footprints = {3.0, 5.5};
    std::vector<Picture::BakeCut> cuts = {{1, QRect(-5 + 64, 3 + 32, 200, 150)}};
    std::vector<Picture> baked(int threads) const {
        return Picture::bakedTogether(pictures, footprints, threads, cuts);
    }
};

// What a reader of baked pictures sees, as an image.
struct Read {
    const char* name;
    std::function<QImage(const std::vector<Picture>&)> of;
};

QImage colourImage(const std::array<float, 4>& c) {
    QImage image(4, 1, QImage::Format_RGBA8888_Premultiplied);
    std::memcpy(image.bits(), c.data(), sizeof c);
    return image;
}

// Every way into a baked picture's pixels.
std::vector<Read> reads() {
    return {
        {"rendered", [](const auto& p) { return p[0].toImage(p[0].pixelExtent()); }},
        {"warped through the bake's levels", [](const auto& p) { return warped(p[1], 5.0); }},
        {"a cut warped through its levels", [](const auto& p) { return warped(p[2], 4.0); }},
        {"warped over a background, most of whose tiles do not read it",
         [](const auto& p) {
             const QRectF e = p[1].extent();
             const Picture face = p[1].perspective(e, {300, 260}, {380, 240}, {380, 120}, {300, 100});
             return face.over(noise(900, 700, true).translated(5, -3)).toImage(QRect(0, 0, 900, 700));
         }},
        {"deeper levels made first",
         [](const auto& p) {
             p[0].prepareLevels(40);
             return warped(p[0], 30.0);
         }},
        {"averaged", [](const auto& p) { return colourImage(p[1].averageColor(p[1].extent())); }},
        {"baked again",
         [](const auto& p) {
             const Picture both = p[0].over(p[1].translated(40, 30)).gaussianBlur(1.2);
             const Picture again = Picture::bakedTogether({both}, {2.0}).front();
             return again.toImage(again.pixelExtent());
         }},
    };
}

} // namespace

// A bake returns before its pixels are drawn: each reader waits for them, alone or many at once, and sees
// what the bake on one thread (done before it returns) draws.
TEST(PictureBakeTogether, ReadersOfABakeStillRunningSeeAllOfItsPixels) {
    const Halves halves;
    const std::vector<Picture> reference = halves.baked(1);
    const std::vector<Read> list = reads();
    for (const Read& read : list) {
        SCOPED_TRACE(read.name);
        const QImage want = read.of(reference);
        for (int round = 0; round < 3; ++round)
            EXPECT_TRUE(sameImages(read.of(halves.baked(0)), want)) << "round " << round;
    }
    // Every reader at once, on threads of their own, as soon as the bake returns.
    std::vector<QImage> want;
    for (const Read& read : list)
        want.push_back(read.of(reference));
    for (int round = 0; round < 3; ++round) {
        const std::vector<Picture> baked = halves.baked(0);
        std::vector<QImage> got(2 * list.size());
        std::latch start(std::ptrdiff_t(got.size()));
        std::vector<std::thread> threads;
        for (size_t t = 0; t < got.size(); ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                got[t] = list[t % list.size()].of(baked);
            });
        for (std::thread& t : threads)
            t.join();
        for (size_t t = 0; t < got.size(); ++t)
            EXPECT_TRUE(sameImages(got[t], want[t % list.size()]))
                << list[t % list.size()].name << " on thread " << t << ", round " << round;
    }
}

// Bakes started and read from inside pool pieces while every pool thread runs such pieces (callers on
// several threads ask for more helpers than the pool has): each reader draws what no thread has taken of
// its bake, so none waits forever on threads busy with the others.
TEST(PictureBakeTogether, BakesReadFromPoolThreadsFinish) {
    const int workers = workerCount();
    const Halves halves;
    const QImage want = warped(halves.baked(1)[1], 5.0);
    for (const int threads : {2, 5}) {
        setWorkerCount(threads);
        std::vector<std::vector<QImage>> got(size_t(threads), std::vector<QImage>(3));
        std::vector<std::thread> callers;
        for (std::vector<QImage>& mine : got)
            callers.emplace_back([&halves, out = &mine] {
                parallelFor(int(out->size()),
                            [&](int i) { (*out)[size_t(i)] = warped(halves.baked(0)[1], 5.0); });
            });
        for (std::thread& t : callers)
            t.join();
        for (size_t c = 0; c < got.size(); ++c)
            for (size_t i = 0; i < got[c].size(); ++i)
                EXPECT_TRUE(sameImages(got[c][i], want))
                    << "caller " << c << ", bake " << i << " on " << threads << " threads";
    }
    setWorkerCount(workers);
}

// A bake whose pictures are dropped before anyone reads them still runs to its end, then lets go of the
// recipe it drew and of its pixels.
TEST(PictureBakeTogether, ABakeDroppedUnreadLetsGoOfWhatItDrew) {
    const QImage image = noise(600, 400, false).toImage(QRect(-5, 3, 600, 400));
    auto owner = std::make_shared<QImage>(image);
    std::weak_ptr<const uint8_t[]> pixels;
    {
        const Picture source = Picture::fromRgba(owner->constBits(), owner->width(), owner->height(),
                                                 owner->bytesPerLine(), brisma::PixelFormat::RGBA8, owner);
        const std::vector<Picture> baked =
            Picture::bakedTogether({source.scaled(0.9, 0.8).gaussianBlur(2.0)}, {3.0});
        const auto* bitmap = dynamic_cast<const BitmapNode*>(baked.front().node().get());
        ASSERT_TRUE(bitmap);
        pixels = std::static_pointer_cast<const uint8_t[]>(bitmap->bm.owner);
    }
    // Its last piece lets go, on whichever thread runs it.
    for (int i = 0; i < 10000 && (owner.use_count() > 1 || !pixels.expired()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(owner.use_count(), 1) << "the recipe is still held";
    EXPECT_TRUE(pixels.expired()) << "the pixels are still held";
}

// Recipes of sizes that are no whole number of tiles or of blocks of their levels, one wider than a tile,
// one behind a blur computed before the tiles, one over another; footprints from none to deep; an empty and
// an infinite picture passed over; cuts of them on whole blocks of their levels, off them, across an edge
// and of a picture not baked. Each comes out with the same place, bytes and levels as the bake it
// replaces, and warps to the same pixels.
TEST(PictureBakeTogether, PicturesAndLevelsAreThoseOfOneRenderSideBySideAndLevelsAfter) {
    const std::vector<Picture> pictures = {
        noise(301, 203, false).scaled(0.77, 0.81).translated(0.3, -0.6),
        noise(420, 97, true).scaled(1.73, 1.1),
        Picture(),
        noise(133, 211, false).gaussianBlur(2.5),
        Picture::solid(Qt::red),
        noise(257, 129, false).scaled(0.61, 0.93).over(noise(90, 60, true).scaled(2.2, 2.2)),
        noise(67, 45, true).translated(2, 1),
    };
    const std::vector<double> footprints = {3.1, 9.0, 2, 1.6, 4, 0.5};
    // Picture 0's extent starts at (-4, 1) and its levels are blocks of 8; picture 1's at (-9, 3), of 32.
    const std::vector<Picture::BakeCut> cuts = {
        {0, QRect(12, 9, 101, 77)},   {1, QRect(55, 35, 301, 60)}, {1, QRect(-8, 35, 64, 64)},
        {5, QRect(40, 20, 999, 999)}, {4, QRect(0, 0, 9, 9)},
    };
    for (const int threads : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        const std::vector<Picture> together = Picture::bakedTogether(pictures, footprints, threads, cuts);
        const std::vector<Picture> reference = bakedSideBySide(pictures, footprints, cuts, threads);
        ASSERT_EQ(together.size(), pictures.size() + cuts.size());
        for (size_t i = 0; i < together.size(); ++i) {
            SCOPED_TRACE(testing::Message() << (i < pictures.size() ? "picture " : "cut ")
                                            << (i < pictures.size() ? i : i - pictures.size()));
            const auto* a = dynamic_cast<const BitmapNode*>(together[i].node().get());
            const auto* b = dynamic_cast<const BitmapNode*>(reference[i].node().get());
            if (!b) {
                EXPECT_FALSE(a);
                const QRect r = reference[i].isInfinite() ? QRect(0, 0, 8, 8) : reference[i].pixelExtent();
                EXPECT_EQ(together[i].toImage(r), reference[i].toImage(r))
                    << "what cannot be baked is as it was";
                continue;
            }
            ASSERT_TRUE(a) << "not baked";
            a->awaitPixels(); // read here past the render that would wait for them
            EXPECT_EQ(together[i].extent(), reference[i].extent());
            EXPECT_TRUE(sameBytes(a->grid(), b->grid())) << "pixels differ";
            const int levels = b->mipCount.load();
            EXPECT_EQ(a->mipCount.load(), levels);
            for (int l = 1; l < std::min(levels, a->mipCount.load()); ++l)
                EXPECT_TRUE(sameBytes(a->mips.levels[size_t(l)], b->mips.levels[size_t(l)])) << "level " << l;
            for (const double shrink : {1.4, 4.0, 11.0})
                EXPECT_TRUE(sameImages(warped(together[i], shrink), warped(reference[i], shrink)))
                    << "warped by " << shrink;
        }
    }
}
