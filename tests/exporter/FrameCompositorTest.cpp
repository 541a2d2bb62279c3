/*
 * Drives FrameCompositor and drawFilteringRequest with small painted images, so no movie is
 * decoded. A test builds an instruction and a request, starts it, and waits on Results, because
 * the compositor may finish it on another thread. It then checks the returned image and the source
 * that the RenderBox last noted. The last two tests put a frame delivered as a part back onto its
 * still layer and compare it byte for byte with the same frame drawn whole.
 */
#include "Cadrion/engine/FrameCompositor.h"

#include "Cadrion/engine/Composer.h"
#include "Cadrion/engine/FrameInstruction.h"
#include "ExporterFixtures.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

using namespace brisma;
using namespace brisma::test;

namespace {

// Small to keep the renders quick, and 9:16 like the story canvas.
const QSize kCanvas(270, 480);

using Outcome = VideoCompositionRequest::Outcome;

// Collects the results of requests, finished on any thread.
struct Results {
    // Guards done while completions may still arrive. Tests read done without it after waitFor has
    // counted every request started so far, since nothing is left to write.
    std::mutex mutex;
    std::condition_variable changed;
    // A std::map keeps references to its entries valid while others are added, which the
    // comparison of whole and part relies on.
    std::map<int, VideoCompositionRequest::Result> done;

    // Use a fresh key for each request. A repeated key would overwrite the earlier result and
    // leave the size unchanged, so waitFor would run into its time limit. The callback points at
    // this object, which must outlive the request.
    VideoCompositionRequest::Completion completion(int key) {
        return [this, key](VideoCompositionRequest::Result r) {
            std::lock_guard lock(mutex);
            done[key] = std::move(r);
            changed.notify_all();
        };
    }
    // The count is the total since the object was made, not the number of new results, so a second
    // wait for one more frame asks for 2. Returns false after 60 seconds.
    bool waitFor(size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return done.size() >= count; });
    }
};

// The solid background gives the corners of the frame a known colour to test against.
CadrionProject phoneProject() {
    CadrionProject p;
    p.background = QStringLiteral("solid:#2F6FDB");
    p.cleanStatusBar = false;
    return p;
}

// Track 1 carries the recording, and a cover track is added to the required ones when given. The
// range runs from 0 to 10 s, which holds every time used in these tests.
std::shared_ptr<FrameInstruction> instruction(const RenderBoxPtr& box,
                                              std::optional<int> cover = std::nullopt) {
    std::vector<int> required{1};
    if (cover) required.push_back(*cover);
    return std::make_shared<FrameInstruction>(MediaTimeRange(MediaTime::zero(), MediaTime(10, 1)), required,
                                              1, 1, cover, 1, box, kCanvas);
}

// The default 118 by 256 differs from the 1179 by 2556 black placeholder, so a picture's extent
// tells which of the two was drawn.
QImage flat(QColor colour, QSize size = QSize(118, 256)) {
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    image.fill(colour);
    return image;
}

// Leave a track out of the sources to imitate a frame that did not arrive.
VideoCompositionRequestPtr request(double t, VideoCompositionInstructionPtr instr,
                                   std::map<int, QImage> sources, Results& results, int key) {
    return std::make_shared<VideoCompositionRequest>(MediaTime::fromSeconds(t), std::move(instr),
                                                     std::move(sources), kCanvas, results.completion(key));
}

// A recording of speckles, so a part placed a pixel off shows.
QImage speckles() {
    QImage image = flat(Qt::red);
    // Neighbours differ strongly because the products wrap at 256. Pixel (10, 3) has red (370 +
    // 33) & 255 = 147, and the one to its right has 184, so a shift by one pixel changes nearly
    // every byte.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * 5 + y * 53) & 255, (x * y) & 255));
    return image;
}

// The whole frame of a result: the image, or the still with the image in place when it is a part.
QImage pasted(const QImage& still, const QImage& part, QPoint at) {
    if (still.isNull()) return part;
    // The conversion gives four bytes a pixel, which the copy below counts on. The part must have
    // the same layout and fit inside the still at that place, as nothing here checks it. Writing
    // through scanLine detaches the copy, so the caller's still is unchanged.
    QImage frame = still.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // Copied row by row, since the two images have different row lengths.
    for (int y = 0; y < part.height(); ++y)
        std::memcpy(frame.scanLine(at.y() + y) + 4 * at.x(), part.constScanLine(y), size_t(4 * part.width()));
    return frame;
}

int differingRows(const QImage& a, const QImage& b) {
    // Images of different size count as different in all their rows, so a wrong size cannot pass
    // as 0.
    if (a.size() != b.size()) return std::max(a.height(), b.height());
    int rows = 0;
    for (int y = 0; y < a.height(); ++y)
        rows += std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(4 * a.width())) != 0;
    // Compares just the pixels of each row, because padding bytes at its end may hold anything.
    return rows;
}

} // namespace

// The compositor draws FrameInstruction alone. Given the base class it still has to finish the
// request, with a failure and a message, or the reader would wait for ever.
TEST(FrameCompositor, ARequestOfAnotherInstructionIsNotDrawn) {
    FrameCompositor compositor;
    Results results;
    compositor.startRequest(
        request(0, std::make_shared<VideoCompositionInstruction>(), {{1, flat(Qt::red)}}, results, 0));
    ASSERT_TRUE(results.waitFor(1));
    EXPECT_EQ(results.done[0].outcome, Outcome::Failed);
    EXPECT_EQ(results.done[0].error, QStringLiteral("This frame couldn't be drawn."));
}

// Holds the renders at a gate so the moment of the cancel is known. Of five requests three get
// into the renderer and two wait; the three finish as composed and the two come back as cancelled.
TEST(FrameCompositor, ACancelDropsTheRequestsWaitingForARender) {
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    int started = 0;
    bool open = false;
    // Takes the place of the real drawing. The wait releases the mutex, so several renders can
    // stand at the gate together. The gate's variables are declared before the compositor and so
    // outlive it.
    FrameCompositor compositor([&](const Picture&, const QRect&, QImage&, QString*) {
        std::unique_lock lock(gateMutex);
        ++started;
        gateChanged.notify_all();
        gateChanged.wait(lock, [&] { return open; });
        return true;
    });
    auto box = std::make_shared<RenderBox>(phoneProject());
    Results results;
    for (int i = 0; i < 5; ++i)
        compositor.startRequest(request(i / 30.0, instruction(box), {{1, flat(Qt::red)}}, results, i));
    {
        std::unique_lock lock(gateMutex);
        // Cancelling before all three renders have begun would drop some of them too and make the
        // counts below depend on timing.
        ASSERT_TRUE(gateChanged.wait_for(lock, std::chrono::seconds(60), [&] { return started == 3; }));
    }
    compositor.cancelAllPendingRequests();
    {
        // The flag is changed under the lock, so a render cannot check it, miss the notification
        // and sleep on.
        std::lock_guard lock(gateMutex);
        open = true;
        gateChanged.notify_all();
    }
    // Five results are expected, as a cancelled request is answered too and not silently
    // forgotten.
    ASSERT_TRUE(results.waitFor(5));
    int composed = 0, cancelled = 0;
    for (auto& [key, r] : results.done) {
        if (r.outcome == Outcome::Composed) ++composed;
        if (r.outcome == Outcome::Cancelled) ++cancelled;
    }
    EXPECT_EQ(composed, 3);
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ(started, 3) << "cancelled frames are never rendered";
    // The generation moves on by one with the cancel, from 0 to 1.
    EXPECT_EQ(compositor.generation(), 1u);
}

// No source is given at all, yet the frame counts as composed: the placeholder fills the device's
// screen and the background is drawn around it.
TEST(FrameCompositor, AMissingRecordingFrameShowsBlackInTheDevice) {
    FrameCompositor compositor;
    auto box = std::make_shared<RenderBox>(phoneProject());
    Results results;
    compositor.startRequest(request(0.5, instruction(box), {}, results, 0));
    ASSERT_TRUE(results.waitFor(1));
    ASSERT_EQ(results.done[0].outcome, Outcome::Composed);
    const QImage frame = results.done[0].image;
    keepPicture(frame, "exporter-black-placeholder.png");
    EXPECT_EQ(frame.size(), kCanvas);
    // The canvas centre falls on the device's screen and the corner below falls on the background.
    const QColor screen = colourAt(frame, QPointF(kCanvas.width() / 2.0, kCanvas.height() / 2.0));
    EXPECT_LT(screen.red() + screen.green() + screen.blue(), 30);
    const QColor corner = colourAt(frame, QPointF(4, 4), 2);
    EXPECT_NEAR(corner.blue(), 0xDB, 8) << "the background is drawn as usual";
    EXPECT_NEAR(corner.red(), 0x2F, 8);
    const auto source = box->lastSource();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->main, FrameCompositor::blackPlaceholder());
    EXPECT_EQ(source->main.extent(), QRectF(0, 0, 1179, 2556));
}

// Follows the remembered cover through four requests: set by a frame, reused when the frame is
// missing, untouched by an instruction without a cover, and absent in a new compositor.
TEST(FrameCompositor, AMissingCoverFrameReusesTheLastCover) {
    FrameCompositor compositor;
    auto box = std::make_shared<RenderBox>(phoneProject());
    Results results;
    compositor.startRequest(
        request(0.1, instruction(box, 2), {{1, flat(Qt::red)}, {2, flat(Qt::green)}}, results, 0));
    ASSERT_TRUE(results.waitFor(1));
    const std::optional<Picture> first = compositor.lastCover();
    ASSERT_TRUE(first);
    EXPECT_EQ(box->lastSource()->cover, first);

    // Track 2 is required but has no frame here, so the cover of the first request has to stand in
    // while the time moves on to 0.2.
    compositor.startRequest(request(0.2, instruction(box, 2), {{1, flat(Qt::red)}}, results, 1));
    ASSERT_TRUE(results.waitFor(2));
    EXPECT_EQ(results.done[1].outcome, Outcome::Composed);
    const auto second = box->lastSource();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->cover, first);
    EXPECT_DOUBLE_EQ(second->time, 0.2);

    // An instruction without a cover leaves it alone, even when a frame of that track comes along.
    compositor.startRequest(
        request(0.3, instruction(box), {{1, flat(Qt::red)}, {2, flat(Qt::blue)}}, results, 2));
    ASSERT_TRUE(results.waitFor(3));
    EXPECT_EQ(compositor.lastCover(), first);
    EXPECT_FALSE(box->lastSource()->cover);
    // The extent shows that track 1 was still drawn as the main picture.
    EXPECT_EQ(box->lastSource()->main.extent(), QRectF(0, 0, 118, 256));

    // A new compositor has no cover yet.
    FrameCompositor fresh;
    fresh.startRequest(request(0.4, instruction(box, 2), {{1, flat(Qt::red)}}, results, 3));
    ASSERT_TRUE(results.waitFor(4));
    EXPECT_FALSE(fresh.lastCover());
    // Unlike the main picture, a missing cover has no black placeholder; it stays empty. The
    // memory belongs to the compositor, not to the box, which is shared with the earlier requests.
    EXPECT_FALSE(box->lastSource()->cover);
}

TEST(FrameCompositor, TheFilterFormNotesItsPictureWithoutCover) {
    auto box = std::make_shared<RenderBox>(phoneProject());
    // Fills the box with a cover and a time of 9 first, so the checks at the end prove that both
    // were replaced.
    box->setSource({Picture(), FrameCompositor::blackPlaceholder(), 9});
    QImage out;
    VideoCompositionFilterRequest filter(flat(Qt::red), MediaTime::fromSeconds(0.75), kCanvas,
                                         [&](QImage image, QString) { out = std::move(image); });
    // Calls back before it returns, so the image can be read at once without waiting.
    drawFilteringRequest(filter, box, kCanvas);
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(out.size(), kCanvas);
    const QColor screen = colourAt(out, QPointF(kCanvas.width() / 2.0, kCanvas.height() / 2.0));
    EXPECT_GT(screen.red(), 200);
    EXPECT_LT(screen.green(), 40);
    const auto source = box->lastSource();
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->cover);
    EXPECT_DOUBLE_EQ(source->time, 0.75);
}

// A reader that takes parts gets a flat phone at rest as its screen's rectangle over the still layer and a
// zoomed frame whole; either way the frame must be the one a reader taking whole frames gets.
TEST(FrameCompositor, AFrameTakenAsAPartIsTheWholeFrame) {
    CadrionProject project = phoneProject();
    ZoomItem zoom;
    zoom.id = QUuid::createUuid();
    // The zoom runs from 1 to 3 s, so of the times below 1.5 falls inside it, and 0.5 and 3.5 on
    // either side.
    zoom.start = 1;
    zoom.duration = 2;
    zoom.scale = 1.6;
    project.zooms = {zoom};
    auto box = std::make_shared<RenderBox>(project);
    const QImage recording = speckles();
    const struct {
        const char* what;
        double time;
        bool part;
    } cases[] = {{"at rest", 0.5, true}, {"zooming", 1.5, false}, {"at rest again", 3.5, true}};
    FrameCompositor compositor;
    Results results;
    int key = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const VideoCompositionRequestPtr whole =
            request(c.time, instruction(box), {{1, recording}}, results, key);
        const VideoCompositionRequestPtr parted =
            request(c.time, instruction(box), {{1, recording}}, results, key + 1);
        // Has to be set before the request is started, as drawing may begin at once on another
        // thread.
        parted->setTakesParts(true);
        compositor.startRequest(whole);
        compositor.startRequest(parted);
        // Each round adds two results to the same collection, so the totals waited for are 2, 4
        // and 6.
        ASSERT_TRUE(results.waitFor(size_t(key + 2)));
        const VideoCompositionRequest::Result &expected = results.done[key], &got = results.done[key + 1];
        key += 2;
        ASSERT_EQ(expected.outcome, Outcome::Composed);
        ASSERT_EQ(got.outcome, Outcome::Composed);
        // A reader that did not ask for parts never gets a still layer, even for a frame at rest.
        EXPECT_TRUE(expected.still.isNull());
        ASSERT_EQ(!got.still.isNull(), c.part);
        if (c.part) {
            // The part has to be smaller than the canvas, or sending it separately would save
            // nothing.
            EXPECT_LT(got.image.width() * got.image.height(), kCanvas.width() * kCanvas.height());
        }
        EXPECT_EQ(differingRows(pasted(got.still, got.image, got.at), expected.image), 0);
    }
}

TEST(FrameCompositor, TheFilterFormGivesAFrameAtRestAsAPartOfTheWholeFrame) {
    auto box = std::make_shared<RenderBox>(phoneProject());
    const QImage recording = speckles();
    QImage whole, part, still;
    QPoint at;
    VideoCompositionFilterRequest plain(recording, MediaTime::fromSeconds(0.5), kCanvas,
                                        [&](QImage image, QString) { whole = std::move(image); });
    // With the second callback given, a frame at rest must come through it; a call of the first
    // one fails the test.
    VideoCompositionFilterRequest parted(
        recording, MediaTime::fromSeconds(0.5), kCanvas, [&](QImage, QString) { ADD_FAILURE(); },
        [&](QImage image, QPoint place, QImage layer) {
            part = std::move(image), at = place, still = std::move(layer);
        });
    drawFilteringRequest(plain, box, kCanvas);
    drawFilteringRequest(parted, box, kCanvas);
    ASSERT_FALSE(whole.isNull());
    ASSERT_FALSE(part.isNull());
    ASSERT_FALSE(still.isNull());
    EXPECT_EQ(differingRows(pasted(still, part, at), whole), 0);
}
