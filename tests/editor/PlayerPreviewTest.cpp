// The editor's preview on the real PreviewPlayer, driven through the scripted preview backend.

#include "Cadrion/editor/PlayerPreview.h"
#include "Cadrion/preview/PreviewPlayer.h"
#include "preview/FakeBackend.h"

#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::test;

namespace {

// Runs the editor's preview adapter on a real player whose backend is scripted, so a test decides
// when builds, seeks and renders finish. Loads and reloads queue builds in the fake; finishLoad
// completes the newest one and then its seeks. Checks cover the states between those steps, and
// calls made after the player is gone.
CadrionProject fiveSeconds() {
    CadrionProject p;
    p.duration = 5;
    p.trimEnd = 5;
    return p;
}

class PlayerPreviewTest : public ::testing::Test {
protected:
    PlayerPreviewTest() {
        auto backend = std::make_unique<FakeBackend>();
        // The player takes ownership of the backend, so this pointer is borrowed and must not be
        // used once the player is reset.
        fake = backend.get();
        player = std::make_unique<PreviewPlayer>(std::move(backend));
        preview = std::make_unique<PlayerPreview>(player.get());
    }
    void finishLoad() {
        fake->finishBuild(fake->builds.size() - 1, true);
        fake->completeSeeks();
    }

    FakeBackend* fake = nullptr;
    std::unique_ptr<PreviewPlayer> player;
    std::unique_ptr<PlayerPreview> preview;
};

} // namespace

TEST_F(PlayerPreviewTest, ReloadRemovesTheScrubPictureOnceLoaded) {
    preview->load(fiveSeconds());
    finishLoad();
    preview->scrub("a.mov", fiveSeconds(), 1, 1);
    FakeBackend::drain();
    fake->finishRender(fake->scrubs, 0, picture(Qt::red));
    // Without a picture here, the later check that it is removed would prove nothing.
    ASSERT_FALSE(player->scrubImage().isNull());

    preview->reload(fiveSeconds());
    EXPECT_FALSE(player->scrubImage().isNull()) << "shown until the new composition is in place";
    preview->reload(fiveSeconds()); // a second reload replaces the first
    // Build 0 was the load and 1 the first reload, now replaced by 2. Finishing 1 must leave the
    // picture; finishLoad then completes 2.
    fake->finishBuild(1, true);
    fake->completeSeeks();
    EXPECT_FALSE(player->scrubImage().isNull()) << "the replaced load does not count";
    finishLoad();
    EXPECT_TRUE(player->scrubImage().isNull());
}

TEST_F(PlayerPreviewTest, StopPausesAndEveryCallOutlivesThePlayer) {
    preview->load(fiveSeconds());
    finishLoad();
    int moves = 0;
    preview->observeTime([&] { ++moves; });
    preview->togglePlay();
    EXPECT_TRUE(player->isPlaying());
    preview->stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(fake->playing);
    preview->setTime(2);
    // Only setTime has moved the time so far; playing and stopping reported nothing.
    EXPECT_EQ(moves, 1);
    preview->seek(3);
    EXPECT_EQ(preview->time(), 3);

    // From here the adapter has no player: calls must do nothing, and time() falls back to 0.
    player.reset();
    preview->stop();
    preview->load(fiveSeconds());
    preview->setTime(1);
    EXPECT_EQ(preview->time(), 0);
}
