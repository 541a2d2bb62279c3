/*
 * Pulls composed frames out of a reader and compares the number coded in each picture with the
 * source frame its time should show. Where a test supplies TestCompositor, requests are drawn on
 * that object's own pool and may finish in a different order from the one they started in. The
 * shared movie has 60 frames at 30 fps, so each output time maps to a known number. The
 * cancellation test rests on a gate that holds renders back and a generation counter that marks
 * the outdated ones.
 */
#include "Cadrion/media/VideoCompositionReader.h"

#include "media/MovieFixtures.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace brisma;
using namespace brisma::test;

namespace {

MediaTime s(double seconds) {
    return MediaTime::fromSeconds(seconds);
}

// Carries the ID of the composition track to draw; startRequest reaches it through a dynamic_cast.
class TestInstruction : public VideoCompositionInstruction {
public:
    int main = 0;
};

// Draws the instruction's main frame scaled into the output on a pool, black when there is none; a gate
// can hold every render back to test cancellation.
class TestCompositor : public VideoCompositor {
public:
    void startRequest(VideoCompositionRequestPtr request) override {
        ++started;
        // Taken before the job is queued, so a later cancel leaves this copy out of date. Read
        // inside the job, it could already hold the new value and the cancel would go unnoticed.
        const uint64_t generation = generation_;
        pool_.start([this, request, generation] {
            {
                std::unique_lock lock(mutex_);
                gateChanged_.wait(lock, [&] { return open_; });
            }
            // Checked once, after the gate, so a render already past this point still delivers its
            // picture.
            if (generation != generation_) {
                request->finishCancelled();
                return;
            }
            // A missing instruction, or one of another type, gives null here, and the request ends
            // with an error instead of staying open.
            const auto* instruction = dynamic_cast<const TestInstruction*>(request->instruction());
            if (!instruction) {
                request->finishWithError("This frame couldn't be drawn.");
                return;
            }
            QImage out = request->newOutputBuffer();
            out.fill(Qt::black);
            // In a gap there is no source picture, and the black fill becomes the frame.
            const QImage source = request->sourceFrame(instruction->main);
            if (!source.isNull()) {
                QPainter p(&out);
                p.drawImage(QRect(QPoint(0, 0), out.size()), source);
            }
            request->finish(out);
        });
    }
    void cancelAllPendingRequests() override { ++generation_; }
    std::atomic<int> started{0};
    void setOpen(bool open) {
        // The flag changes under the mutex so that a job can't miss the wake-up between testing
        // open_ and going to sleep.
        std::lock_guard lock(mutex_);
        open_ = open;
        gateChanged_.notify_all();
    }
    ~TestCompositor() override {
        // Jobs held at a closed gate would never end, and waitForDone would block. They also use
        // this object's members, so none may outlive it.
        setOpen(true);
        pool_.waitForDone();
    }

private:
    std::atomic<uint64_t> generation_{0};
    std::mutex mutex_;
    std::condition_variable gateChanged_;
    bool open_ = true;
    QThreadPool pool_;
};

} // namespace

class VideoCompositionReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        asset = Asset::load(
            makeMovie(dir.path(), "a.mp4", {.width = 160, .height = 120, .fps = 30, .seconds = 2}));
        // A fatal failure here keeps the test body from running with a null asset.
        ASSERT_TRUE(asset);
    }

    // Source 0.5–1.0, a 0.5 s gap, source 1.0–2.0 at double speed: 1.5 s in all.
    Composition makeComposition() {
        Composition composition;
        CompositionTrack& track = composition.addTrack(MediaType::Video);
        const int source = asset->firstTrack(MediaType::Video)->trackID;
        track.insertTimeRange({s(0.5), s(0.5)}, asset, source, s(0));
        track.insertEmptyTimeRange({s(0.5), s(0.5)});
        track.insertTimeRange({s(1), s(1)}, asset, source, s(1));
        // A range is a start and a duration, so this squeezes the stretch from 1 to 2 s into half
        // a second and the composition ends at 1.5 s.
        track.scaleTimeRange({s(1), s(1)}, s(0.5));
        return composition;
    }

    VideoComposition makeVideo(const Composition& composition, std::shared_ptr<TestCompositor> compositor) {
        VideoComposition video;
        video.renderSize = QSize(160, 120);
        video.frameDuration = MediaTime(1, 30);
        auto instruction = std::make_shared<TestInstruction>();
        // One instruction spans the whole composition, gap included, so each output time has one.
        instruction->timeRange = {s(0), composition.duration()};
        instruction->main = composition.tracks(MediaType::Video).front()->trackID();
        instruction->requiredSourceTrackIDs = {instruction->main};
        video.instructions = {instruction};
        video.customCompositor = [compositor] { return compositor; };
        return video;
    }

    QTemporaryDir dir;
    AssetPtr asset;
};

TEST_F(VideoCompositionReaderTest, FramesComeInOrderWithTheRightSources) {
    const Composition composition = makeComposition();
    auto compositor = std::make_shared<TestCompositor>();
    VideoCompositionReader reader(composition, makeVideo(composition, compositor), {.framesInFlight = 5});
    ASSERT_TRUE(reader.error().isEmpty()) << reader.error().toStdString();
    ASSERT_EQ(reader.frameCount(), 45);
    std::vector<int> numbers;
    while (auto frame = reader.next()) {
        ASSERT_TRUE(frame->isValid()) << frame->error.toStdString();
        // This frame isn't in numbers yet, so the size is its index.
        EXPECT_EQ(frame->time, reader.frameTime(int64_t(numbers.size())));
        // The gap has no source frame: the compositor leaves it black (grey marks a picture).
        const bool black = qGray(frame->image.pixel(80, 80)) < 20;
        // A black picture would read as frame 0, so the gap is recorded as -1 instead.
        numbers.push_back(black ? -1 : frameNumberOf(frame->image));
    }
    ASSERT_EQ(numbers.size(), 45u);
    for (int k = 0; k < 45; ++k) {
        SCOPED_TRACE(k);
        if (k < 15)
            EXPECT_EQ(numbers[k], 15 + k); // source 0.5 s on, at 30 fps
        else if (k < 30)
            EXPECT_EQ(numbers[k], -1); // the gap
        else
            EXPECT_EQ(numbers[k], 30 + 2 * (k - 30)); // double speed skips every other frame
    }
    // Seeking back, and a single frame out of sequence.
    reader.seek(s(0.2));
    // 0.2 s is output frame 6, which shows source frame 15 + 6 = 21.
    EXPECT_EQ(frameNumberOf(reader.next()->image), 21);
    // The time lies between output frames 37 and 38, which show 44 and 46, so 45 proves that the
    // exact time is used.
    EXPECT_EQ(frameNumberOf(reader.frameAt(s(1.25)).image), 45); // source 1.5 s
    // The single frame left the sequence where it was, so the one after 21 follows.
    EXPECT_EQ(frameNumberOf(reader.next()->image), 22);
}

TEST_F(VideoCompositionReaderTest, FilterFormGetsUprightPictures) {
    const AssetPtr turned = Asset::load(
        makeMovie(dir.path(), "r.mp4", {.width = 160, .height = 120, .seconds = 0.5, .rotate = 90}));
    ASSERT_TRUE(turned);
    const AssetTrack* source = turned->firstTrack(MediaType::Video);
    Composition composition;
    CompositionTrack& track = composition.addTrack(MediaType::Video);
    track.insertTimeRange(source->timeRange, turned, source->trackID, s(0));
    track.setPreferredTransform(source->preferredTransform);
    std::atomic<int> calls{0};
    VideoComposition video =
        VideoComposition::withFilterHandler(composition, [&](VideoCompositionFilterRequest& r) {
            ++calls;
            EXPECT_EQ(r.sourceImage().size(), QSize(120, 160));
            r.finish(r.sourceImage());
        });
    EXPECT_EQ(video.renderSize, QSize(120, 160));
    VideoCompositionReader reader(composition, video);
    int frames = 0;
    while (auto frame = reader.next()) {
        ASSERT_TRUE(frame->isValid());
        ++frames;
    }
    EXPECT_EQ(frames, 15);
    EXPECT_EQ(calls.load(), 15);

    // A preview's smaller sources keep their shape.
    VideoComposition small =
        VideoComposition::withFilterHandler(composition, [&](VideoCompositionFilterRequest& r) {
            // The limit applies to the upright 120 × 160 picture: the height allows a scale of
            // 80/160, which gives 60 × 80.
            EXPECT_EQ(r.sourceImage().size(), QSize(60, 80));
            r.finish(r.sourceImage());
        });
    VideoCompositionReader preview(composition, small, {.sourceMaximumSize = QSize(100, 80)});
    ASSERT_TRUE(preview.next());
}

TEST_F(VideoCompositionReaderTest, CancelStopsTheSequenceAndFinishesEveryRequest) {
    const Composition composition = makeComposition();
    auto compositor = std::make_shared<TestCompositor>();
    compositor->setOpen(false);
    auto reader = std::make_unique<VideoCompositionReader>(
        composition, makeVideo(composition, compositor), VideoCompositionReaderOptions{.framesInFlight = 5});
    std::optional<ComposedFrame> first;
    // next waits for a frame the closed gate holds back, so another thread makes the call. The
    // result is read only after the join.
    std::thread puller([&] { first = reader->next(); });
    while (compositor->started < 5) // all five in flight, held at the gate
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Cancelling before the gate opens means the held jobs wake to a new generation; the other way
    // round, some could finish drawing.
    reader->cancel();
    compositor->setOpen(true);
    puller.join();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->cancelled);
    EXPECT_FALSE(reader->next());
    reader.reset(); // waits for the requests still in flight, which all finish as cancelled
}

TEST_F(VideoCompositionReaderTest, MissingCompositorOrInstructionIsASentence) {
    const Composition composition = makeComposition();
    VideoComposition video;
    video.renderSize = QSize(16, 16);
    VideoCompositionReader reader(composition, video);
    EXPECT_FALSE(reader.error().isEmpty());
    EXPECT_FALSE(reader.next());

    auto compositor = std::make_shared<TestCompositor>();
    VideoComposition bare = makeVideo(composition, compositor);
    bare.instructions.clear();
    // Without a compositor the reader gave no frame at all; without an instruction it still
    // delivers one, which carries the error.
    VideoCompositionReader noInstruction(composition, bare);
    const auto frame = noInstruction.next();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->isValid());
    EXPECT_EQ(frame->error, "This frame couldn't be drawn.");
}

// With source pictures kept, frames asked for again (going back, across the gap and the double-speed
// stretch) are still the frames of their own times.
TEST_F(VideoCompositionReaderTest, KeptSourcePicturesComeBackForTheirOwnTimesOnly) {
    const Composition composition = makeComposition();
    auto compositor = std::make_shared<TestCompositor>();
    // The budget holds eight 160 × 120 pictures at 4 bytes a pixel. The times below need ten
    // different ones and repeat some, so pictures are both reused and pushed out.
    VideoCompositionReader reader(composition, makeVideo(composition, compositor),
                                  {.framesInFlight = 2, .keptSourceBytes = 8 * 160 * 120 * 4});
    auto expected = [](int k) { return k < 15 ? 15 + k : k < 30 ? -1 : 30 + 2 * (k - 30); };
    for (int k : {10, 9, 8, 10, 12, 3, 20, 14, 40, 39, 41, 38, 9, 40}) {
        SCOPED_TRACE(k);
        const ComposedFrame frame = reader.frameAt(reader.frameTime(k));
        ASSERT_TRUE(frame.isValid()) << frame.error.toStdString();
        const bool black = qGray(frame.image.pixel(80, 80)) < 20;
        EXPECT_EQ(black ? -1 : frameNumberOf(frame.image), expected(k));
    }
}
