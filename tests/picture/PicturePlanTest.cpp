// Planning a render: every filter that needs its whole input is computed once, over all that is asked of
// it, never before the ones it reads, and those that do not read each other at the same time; a caller of
// the pool finishes its work even when every pool thread is busy; the tiles of a render cover it once.
#include "Cadrion/picture/PictureNode.h"

#include <QImage>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using brisma::Picture;
using brisma::RenderOptions;
using namespace brisma::picture_detail;
using namespace std::chrono_literals;

namespace {

// What the barriers of one render did.
struct Journal {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> events;
    std::map<std::string, std::vector<IRect>> rects; // each barrier's rectangles, once per computation
    std::set<std::string> inside;
    std::set<std::pair<std::string, std::string>> together; // barriers seen computing at the same time

    void enter(const std::string& name, const IRect& r) {
        std::unique_lock lock(m);
        events.push_back("start " + name);
        rects[name].push_back(r);
        for (const std::string& other : inside)
            together.insert(std::minmax(name, other));
        inside.insert(name);
        cv.notify_all();
        // Long enough for a barrier of the same depth to start beside this one, if it ever will.
        cv.wait_for(lock, 2s, [&] {
            return std::any_of(together.begin(), together.end(),
                               [&](const auto& pair) { return pair.first == name || pair.second == name; });
        });
    }
    void leave(const std::string& name) {
        std::lock_guard lock(m);
        events.push_back("end " + name);
        inside.erase(name);
    }
    size_t at(const std::string& event) const {
        return size_t(std::find(events.begin(), events.end(), event) - events.begin());
    }
};

// Asks its children for the rectangle it is asked, moved by (dx, dy); as a barrier it notes when it is
// computed and over what.
struct Probe final : Node {
    std::string name;
    std::vector<std::shared_ptr<const Probe>> kids;
    int dx, dy;
    Journal* journal;

    Probe(std::string n, bool isBarrier, std::vector<std::shared_ptr<const Probe>> children, Journal* j,
          int mx = 0, int my = 0)
        : name(std::move(n)), kids(std::move(children)), dx(mx), dy(my), journal(j) {
        extent = Picture::infiniteExtent();
        finish();
        barrier = hasBarrier = isBarrier;
        for (const auto& k : kids)
            hasBarrier = hasBarrier || k->hasBarrier;
    }
    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        for (const auto& k : kids)
            out.push_back({k.get(), {r.x + dx, r.y + dy, r.w, r.h}});
    }
    void prepare(Ctx& ctx, const IRect& r) const override {
        journal->enter(name, r);
        auto p = std::make_shared<Prepared>();
        p->rect = r;
        ctx.keep(this, p);
        journal->leave(name);
    }
    void render(const Ctx&, const IRect& r, float* dst, int stride) const override {
        zeroRect(dst, stride, r.w, r.h);
    }
};

using ProbePtr = std::shared_ptr<const Probe>;

ProbePtr probe(const char* name, bool barrier, std::vector<ProbePtr> kids, Journal& j, int dx = 0,
               int dy = 0) {
    return std::make_shared<Probe>(name, barrier, std::move(kids), &j, dx, dy);
}

// Keeps every pool thread, and two callers, busy until released.
class BusyPool {
public:
    BusyPool() {
        const int n = workerCount();
        for (int t = 0; t < 2; ++t)
            callers_.emplace_back([this, n] {
                parallelFor(n, [this](int) {
                    std::unique_lock lock(m_);
                    ++busy_;
                    cv_.notify_all();
                    cv_.wait(lock, [this] { return released_; });
                });
            });
        // Two callers hand out more than the pool's threads: once the pool's and the callers' own are in,
        // nothing is left to take new work.
        std::unique_lock lock(m_);
        ready_ = cv_.wait_for(lock, 20s, [&] { return busy_ == n + 2; });
    }
    bool ready() const { return ready_; }
    ~BusyPool() {
        {
            std::lock_guard lock(m_);
            released_ = true;
        }
        cv_.notify_all();
        for (auto& t : callers_)
            t.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int busy_ = 0;
    bool released_ = false, ready_ = false;
    std::vector<std::thread> callers_;
};

// A screen shown on two faces, each warping its own part of it, with a blur beside them.
Picture twoFaces() {
    QImage img(300, 500, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba((x * 7) & 255, (y * 3) & 255, ((x ^ y) * 5) & 255, 255));
    const Picture s = Picture::fromImage(img);
    const Picture screen =
        s.over(Picture::solid(Qt::black)).cropped(QRectF(2, 2, 296, 496)).rotated(3, {150, 250});
    const Picture left = screen.cropped(QRectF(0, 0, 150, 500))
                             .perspective(QRectF(0, 0, 150, 500), {20, 480}, {150, 460}, {150, 40}, {20, 20});
    const Picture right =
        screen.cropped(QRectF(150, 0, 150, 500))
            .perspective(QRectF(150, 0, 150, 500), {150, 460}, {330, 490}, {330, 10}, {150, 40});
    return left.over(right).over(s.clampedToExtent().gaussianBlur(6).cropped(QRectF(0, 0, 400, 500)));
}

} // namespace

TEST(PicturePlan, BarriersAreComputedOnceAfterWhatTheyReadAndSideBySide) {
    const int workers = workerCount();
    setWorkerCount(4); // side by side even on a small machine
    Journal j;
    const ProbePtr screen = probe("screen", true, {}, j);
    const ProbePtr left = probe("left", true, {probe("crop", false, {screen}, j)}, j, -40, 0);
    const ProbePtr right = probe("right", true, {screen}, j, 40, 5);
    const ProbePtr frame = probe("frame", true, {}, j);
    const Probe root("root", false, {left, right, frame}, &j);

    Ctx ctx;
    plan(ctx, &root, {0, 0, 100, 50});
    setWorkerCount(workers);

    const std::map<std::string, const Node*> barriers{
        {"screen", screen.get()}, {"left", left.get()}, {"right", right.get()}, {"frame", frame.get()}};
    for (const auto& [name, node] : barriers) {
        ASSERT_EQ(j.rects[name].size(), 1u) << name << " was computed " << j.rects[name].size() << " times";
        EXPECT_NE(ctx.find(node), nullptr) << name << " left nothing for the tiles";
    }
    // The screen once over what both faces ask of it, each face's rectangle moved by its own offset.
    EXPECT_EQ(j.rects["screen"][0], (IRect{-40, 0, 180, 55}));
    EXPECT_EQ(j.rects["right"][0], (IRect{0, 0, 100, 50}));
    for (const char* face : {"left", "right"})
        EXPECT_LT(j.at("end screen"), j.at(std::string("start ") + face))
            << face << " was computed before the screen";
    // Neither face reads the other, nor the screen the frame.
    EXPECT_TRUE(j.together.count({"left", "right"})) << "the faces were computed one after the other";
    EXPECT_TRUE(j.together.count({"frame", "screen"}))
        << "the screen and the frame were computed one after the other";
}

TEST(PicturePlan, ACallerFinishesItsWorkWhileEveryPoolThreadIsBusy) {
    const Picture picture = twoFaces();
    const QRect region(0, 0, 400, 500);
    const QImage want = picture.toImage(region, false, RenderOptions{1, false});
    QImage got;
    std::mutex m;
    std::vector<std::thread::id> ranOn;
    const int workers = workerCount();
    setWorkerCount(4);
    {
        BusyPool busy;
        ASSERT_TRUE(busy.ready()) << "the pool's threads never all took work";
        auto done = std::async(std::launch::async, [&] {
            // Plain work, then a render whose barriers are computed side by side, each handing out bands.
            parallelFor(64, [&](int) {
                std::lock_guard lock(m);
                ranOn.push_back(std::this_thread::get_id());
            });
            got = picture.toImage(region, false, RenderOptions{0, false});
            return std::this_thread::get_id();
        });
        ASSERT_EQ(done.wait_for(20s), std::future_status::ready) << "the work waited for the busy pool";
        const std::thread::id caller = done.get();
        ASSERT_EQ(ranOn.size(), 64u);
        for (const std::thread::id id : ranOn)
            EXPECT_EQ(id, caller) << "a busy pool thread took work";
    }
    setWorkerCount(workers);
    ASSERT_FALSE(got.isNull());
    EXPECT_TRUE(got == want) << "the render with the pool busy differs from one on a single thread";
}

// Callers on several threads, nested jobs inside pieces, pauses that put the pool's threads to sleep and a
// worker count changed under way: every piece runs exactly once and every job comes back.
TEST(PicturePlan, EveryPieceRunsOnceFromManyCallersWithThreadsAsleepAndAwake) {
    const int workers = workerCount();
    constexpr int kCallers = 6, kRounds = 40, kOuter = 9, kInner = 17;
    std::vector<std::vector<std::atomic<int>>> runs(kCallers);
    for (auto& r : runs)
        r = std::vector<std::atomic<int>>(size_t(kRounds) * kOuter * kInner);
    std::vector<std::future<void>> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.push_back(std::async(std::launch::async, [&, c] {
            for (int round = 0; round < kRounds; ++round) {
                if (round % 8 == 3) std::this_thread::sleep_for(2ms); // long enough for the threads to sleep
                parallelFor(kOuter, [&](int i) {
                    parallelFor(kInner, [&](int k) {
                        runs[size_t(c)][(size_t(round) * kOuter + size_t(i)) * kInner + size_t(k)]++;
                    });
                });
            }
        }));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (int step = 0; std::chrono::steady_clock::now() < deadline; ++step) {
        if (std::all_of(callers.begin(), callers.end(),
                        [](auto& f) { return f.wait_for(1ms) == std::future_status::ready; }))
            break;
        setWorkerCount(std::array{2, 5, 1, 3, workers}[size_t(step) % 5]);
    }
    for (auto& f : callers)
        ASSERT_EQ(f.wait_for(0s), std::future_status::ready) << "a job never came back";
    setWorkerCount(workers);
    for (int c = 0; c < kCallers; ++c)
        for (size_t piece = 0; piece < runs[size_t(c)].size(); ++piece)
            ASSERT_EQ(runs[size_t(c)][piece].load(), 1) << "caller " << c << " piece " << piece;
}

// A frame is mostly a background that is only read, around a device whose warps cost many times more a
// pixel: the device's part is cut finer than the rest, so that no piece of it holds the render up, and the
// tiles still cover the region once. A small render that is costly all over (a face's half baked before its
// warp) is cut as finely: each worker gets several pieces, so that they finish together.
TEST(PicturePlan, TheCostlyPartOfARenderIsCutFinerAndEveryPixelOnce) {
    const int workers = workerCount();
    setWorkerCount(8);
    const IRect canvas{0, 0, 1000, 720};
    auto image = std::make_shared<QImage>(1000, 720, QImage::Format_RGBA8888_Premultiplied);
    image->fill(qRgba(20, 90, 160, 255));
    const NodePtr background = makeBitmap(
        Bitmap{image->constBits(), image->bytesPerLine(), image->width(), image->height(), false, image, {}},
        0, 0);
    const QPointF quad[4] = {{420, 560}, {610, 520}, {610, 290}, {420, 250}};
    const NodePtr face =
        makePerspective(makeCrop(background, QRectF(0, 0, 500, 700)), QRectF(0, 0, 500, 700), quad);
    const IRect faceRect = face->bounds;
    // A scale of the whole bitmap onto a small rectangle: costly in every pixel of it.
    const NodePtr shrunk = makeTransform(background, QTransform::fromScale(0.5, 0.5555));
    struct Case {
        const char* name;
        NodePtr root;
        IRect region;
        IRect costly;
        int leastCostlyPieces;
    };
    const Case cases[] = {
        {"a face over the background", makeOver(face, background), canvas, faceRect, 0},
        {"the same cropped to the canvas", makeCrop(makeOver(face, background), QRectF(0, 0, 1000, 720)),
         canvas, faceRect, 0},
        {"the background alone", background, canvas, {}, 0},
        {"a small render costly all over", shrunk, shrunk->bounds, shrunk->bounds, 4 * workerCount()},
    };
    for (const Case& c : cases) {
        const IRect& region = c.region;
        Ctx ctx;
        plan(ctx, c.root.get(), region);
        std::mutex m;
        std::vector<IRect> tiles;
        renderTiles(ctx, c.root.get(), region, [&](const IRect& tile, const float*) {
            std::lock_guard lock(m);
            tiles.push_back(tile);
        });
        std::vector<int> cover(size_t(region.area()), 0);
        for (const IRect& t : tiles)
            for (int y = t.y; y < t.top(); ++y)
                for (int x = t.x; x < t.right(); ++x)
                    ++cover[size_t(y - region.y) * region.w + size_t(x - region.x)];
        EXPECT_EQ(std::count(cover.begin(), cover.end(), 1), qint64(cover.size()))
            << c.name << ": a pixel was drawn twice or never";
        int costlyPieces = 0;
        for (const IRect& t : tiles) {
            if (intersect(t, c.costly).empty()) continue;
            ++costlyPieces;
            EXPECT_LE(t.area(), c.costly.area() / workerCount())
                << c.name << ": a tile of " << t.w << " x " << t.h << " holds too much of the costly part";
        }
        EXPECT_GE(costlyPieces, c.leastCostlyPieces)
            << c.name << ": " << region.w << " x " << region.h << " cut into too few pieces for the workers";
    }
    setWorkerCount(workers);
}
