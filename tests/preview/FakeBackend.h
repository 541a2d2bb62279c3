/*
 * Records the calls a preview makes on its backend and lets a test answer them by hand, in the
 * order it chooses. Overridden methods store the request with its callback, or just count it, and
 * return at once. The test then plays the engine: finishBuild(), completeSeeks() and
 * finishRender() answer stored requests, playTo() moves the player's clock, and advance() moves
 * the host clock that timers use. These two clocks are independent, so playing never fires a
 * timer. Each of these helpers ends with drain(), so calls the preview queued have run before the
 * test looks.
 */
#pragma once

// A scripted preview backend: nothing happens until the test says so. Builds, seeks, renders and timers
// wait in lists; the clock moves only by advance().

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/preview/PreviewBackend.h"

#include <QCoreApplication>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace brisma::test {

class FakeBackend final : public PreviewBackend {
public:
    // Entries stay in the list after finishBuild(), so an index keeps its meaning, but the
    // callback is moved out and an entry can be answered only once.
    struct Build {
        CadrionProject project;
        RenderBoxPtr box;
        int fps = 0;
        QSize size;
        std::function<void(Built)> done;
    };
    // One shape serves posters, scrubs, stills and prepared turns. Fields that a request does not
    // carry keep neutral values, such as source 0 for a still.
    struct Render {
        double source = 0;
        double time = 0;
        QSize size;
        CadrionProject project;
        std::optional<PreviewMove> move;
        std::function<void(QImage)> done;
    };
    struct Source final : ScrubSource {
        QString path;
    };

    std::vector<Build> builds;
    std::vector<Render> posters, scrubs, stills, turnsPrepared;
    std::vector<QString> scrubSources; // files a source was made for
    std::vector<std::pair<double, std::function<void()>>> seeks;
    // Keeps the targets after completeSeeks() has emptied the list of waiting seeks.
    std::vector<double> seekLog;
    // Counts installed items and doubles as the newest id, so ids start at 1 and 0 means that
    // nothing was installed.
    int items = 0;
    int current = 0;
    std::set<int> failed;
    bool playing = false;
    int plays = 0, pauses = 0, redraws = 0, recomposes = 0;
    // Not a number until the first item is installed.
    double playerTime = std::nan("");
    QImage frame;
    std::map<int, std::pair<double, std::function<void(double)>>> periodic;
    std::map<int, std::pair<double, std::function<void()>>> boundaries;
    // Shared by both observer maps, so a token names one observer and removeObserver() can try
    // both.
    int tokens = 0;
    // A single slot: a newer observation replaces the older one, so a test that wants to fire the
    // older handler must copy it first.
    std::pair<int, std::function<void(bool)>> status;
    std::pair<int, std::function<void()>> end;
    double now = 100;
    // Sorted by due time; timers due at the same moment run in the order they were set.
    std::multimap<double, std::function<void()>> timers;

    // ---- PreviewBackend ----
    void build(const CadrionProject& project, const RenderBoxPtr& box, int fps, QSize size,
               std::function<void(Built)> done) override {
        builds.push_back({project, box, fps, size, std::move(done)});
    }
    int replaceItem(BuiltComposition) override {
        current = ++items;
        playerTime = 0;
        return current;
    }
    int currentItem() const override { return current; }
    bool itemFailed(int item) const override { return failed.count(item) > 0; }
    void play() override {
        playing = true;
        ++plays;
    }
    void pause() override {
        playing = false;
        ++pauses;
    }
    double currentTime() const override { return playerTime; }
    void seek(double seconds, std::function<void()> done) override {
        // The clock jumps at once, while the callback waits for completeSeeks().
        playerTime = seconds;
        seekLog.push_back(seconds);
        seeks.push_back({seconds, std::move(done)});
    }
    void redraw() override { ++redraws; }
    void recompose() override { ++recomposes; }
    QImage currentFrame() const override { return frame; }
    int addPeriodicObserver(double interval, std::function<void(double)> handler) override {
        periodic[++tokens] = {interval, std::move(handler)};
        return tokens;
    }
    int addBoundaryObserver(double seconds, std::function<void()> handler) override {
        boundaries[++tokens] = {seconds, std::move(handler)};
        return tokens;
    }
    void removeObserver(int token) override {
        periodic.erase(token);
        boundaries.erase(token);
    }
    void observeStatus(int item, std::function<void(bool)> handler) override {
        status = {item, std::move(handler)};
    }
    void observeEnd(int item, std::function<void()> handler) override { end = {item, std::move(handler)}; }
    void renderPoster(const CadrionProject& project, std::function<void(QImage)> done) override {
        posters.push_back({0, 0, {}, project, std::nullopt, std::move(done)});
    }
    std::shared_ptr<ScrubSource> makeScrubSource(const QString& path) override {
        scrubSources.push_back(path);
        auto source = std::make_shared<Source>();
        source->path = path;
        return source;
    }
    void renderScrub(const std::shared_ptr<ScrubSource>&, double sourceTime, double time,
                     const CadrionProject& project, std::function<void(QImage)> done) override {
        scrubs.push_back({sourceTime, time, {}, project, std::nullopt, std::move(done)});
    }
    void renderStill(const SourcePictures&, double time, QSize size, const CadrionProject& project,
                     const std::optional<PreviewMove>& move, std::function<void(QImage)> done) override {
        stills.push_back({0, time, size, project, move, std::move(done)});
    }
    void prepareTurn(const CadrionProject& project, QSize size) override {
        turnsPrepared.push_back({0, 0, size, project, std::nullopt, {}});
    }
    double hostTime() const override { return now; }
    void after(double seconds, std::function<void()> call) override {
        timers.insert({now + std::max(0.0, seconds), std::move(call)});
    }

    // ---- the test's hands ----
    // Runs the queued GUI-thread calls the preview made.
    static void drain() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void finishBuild(size_t index, bool ok) {
        // Moved out before the call, because the callback may start another build and so
        // reallocate the list.
        auto done = std::move(builds.at(index).done);
        done(ok ? Built(BuiltComposition{}) : Built(EngineFailure::media(QStringLiteral("No video."))));
        drain();
    }
    void completeSeeks() {
        // Taken as a batch: a seek made by one of these callbacks waits for the next
        // completeSeeks().
        auto pending = std::move(seeks);
        seeks.clear();
        for (auto& [t, done] : pending)
            if (done) done();
        drain();
    }
    void advance(double seconds) {
        const double target = now + seconds;
        while (!timers.empty() && timers.begin()->first <= target) {
            auto it = timers.begin();
            // The clock stops at each due time, so a timer set by a callback counts from there.
            // From 100, advance(1) runs a timer due at 100.1, and if that one calls after(0.2),
            // also the new one at 100.3.
            now = it->first;
            auto call = std::move(it->second);
            timers.erase(it);
            call();
            drain();
        }
        now = target;
        drain();
    }
    // Playback moves the player's clock; observers see it as the real ones would.
    void playTo(double t) {
        const double before = playerTime;
        playerTime = t;
        // Handlers may add or remove observers, so the loop walks a copy and skips those removed
        // meanwhile. The interval is ignored: each playTo() reports once.
        for (auto& [token, p] : std::map(periodic))
            if (periodic.count(token)) p.second(t);
        for (auto& [token, b] : std::map(boundaries))
            if (boundaries.count(token) && before < b.first && b.first <= t) b.second();
        drain();
    }
    void finishRender(std::vector<Render>& list, size_t index, QImage image) {
        auto done = std::move(list.at(index).done);
        done(std::move(image));
        drain();
    }
};

// Each call makes a new image with its own cacheKey(), by which tests tell pictures of equal size
// apart.
inline QImage picture(QColor color, QSize size = QSize(9, 16)) {
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    image.fill(color);
    return image;
}

} // namespace brisma::test
