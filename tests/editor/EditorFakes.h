/*
 * In-memory versions of the editor's three service interfaces let a test drive the model step by
 * step and read back what it asked for. The preview logs each command and keeps copies of the
 * projects it is handed, the clock holds timers in a map, and the media class stores completion
 * callbacks without calling them. Nothing here runs by itself: a test acts on the model, then
 * advances the clock or invokes a stored callback, and then inspects the public fields. Callbacks
 * run synchronously on the caller's stack, so their effects are visible on the next line of the
 * test.
 */
#pragma once

// Scripted stand-ins for what the editor model is given: a preview that records what it was told, a clock
// that moves only when the test says so, and file work whose answers wait until the test releases them.

#include "Cadrion/editor/EditorClock.h"
#include "Cadrion/editor/EditorMedia.h"
#include "Cadrion/editor/EditorPreview.h"

#include <QStringList>
#include <functional>
#include <map>
#include <vector>

namespace brisma::test {

class FakePreview final : public EditorPreview {
public:
    // One word per call, in order: "load", "reload", "update", "update framing", "fold", "turn 90", …
    QStringList calls;
    // Grows only through note(), while stop, toggle, play and seek add to calls alone. The two
    // lists therefore do not share indexes, and tests look at the last entry instead.
    std::vector<CadrionProject> shown; // the project of every load, update or move
    double playhead = 0;
    bool playing = false;
    std::vector<double> seeks;
    struct Scrub {
        QString path;
        double source = 0;
        double time = 0;
    };
    std::vector<Scrub> scrubs;

    std::function<void()> timeObserver;

    double time() const override { return playhead; }
    // The playhead is stored before the observer runs, so an observer that reads time() gets the
    // new value. Nothing is added to calls.
    void setTime(double seconds) override {
        playhead = seconds;
        if (timeObserver) timeObserver();
    }
    // Holds a single observer; a second registration replaces the first.
    void observeTime(std::function<void()> changed) override { timeObserver = std::move(changed); }
    void load(const CadrionProject& p) override { note("load", p); }
    void reload(const CadrionProject& p) override { note("reload", p); }
    void update(const CadrionProject& p, bool framing) override { note(framing ? "update framing" : "update", p); }
    void playDuoMove(const CadrionProject& p, DuoPose from, DuoPose to) override {
        note(QStringLiteral("fold %1>%2").arg(rawValue(from), rawValue(to)), p);
    }
    void playTurnMove(const CadrionProject& p, double to) override {
        note(QStringLiteral("turn %1").arg(to), p);
    }
    void stop() override {
        playing = false;
        calls << "stop";
    }
    void togglePlay() override {
        playing = !playing;
        calls << "toggle";
    }
    void play() override {
        playing = true;
        calls << "play";
    }
    // Goes through setTime, so the observer has already run by the time the seek is logged.
    void seek(double seconds) override {
        setTime(seconds);
        seeks.push_back(seconds);
        calls << "seek";
    }
    // Leaves calls and the playhead untouched; a scrub shows up only in scrubs.
    void scrub(const QString& path, const CadrionProject&, double source, double time) override {
        scrubs.push_back({path, source, time});
    }

private:
    void note(const QString& call, const CadrionProject& p) {
        calls << call;
        shown.push_back(p);
    }
};

class ManualClock final : public EditorClock {
public:
    double seconds = 1000;

    double now() const override { return seconds; }
    // Stores an absolute due time, so a timer set for 0.7 s at 1000 is due at 1000.7. Tokens start
    // at 1 and count up, which keeps a late cancel from hitting a newer timer.
    int after(double delay, std::function<void()> call) override {
        timers[++tokens] = {seconds + delay, std::move(call)};
        return tokens;
    }
    void cancel(int token) override { timers.erase(token); }
    // Moves the clock on, running the timers that fall due in order.
    void advance(double by) {
        const double until = seconds + by;
        for (;;) {
            auto due = timers.end();
            // Finds the earliest due timer. The strict comparison leaves ties to the lower token,
            // meaning the one scheduled first. The 1e-9 allowance lets a timer fire when
            // floating-point sums put its due time a hair past the target.
            for (auto it = timers.begin(); it != timers.end(); ++it)
                if (it->second.first <= until + 1e-9 && (due == timers.end() || it->second.first < due->second.first))
                    due = it;
            if (due == timers.end()) break;
            // A callback that reads now() sees its own due time rather than the end of the
            // advance. The maximum stops the clock from going backwards for a timer already
            // overdue.
            seconds = std::max(seconds, due->second.first);
            // The call is moved out and its entry erased before it runs, because it may schedule
            // or cancel timers and so change the map. The search then starts afresh, so a new
            // timer due before the target still fires in this advance.
            auto call = std::move(due->second.second);
            timers.erase(due);
            call();
        }
        seconds = until;
    }
    std::map<int, std::pair<double, std::function<void()>>> timers;
    int tokens = 0;
};

class ScriptedMedia final : public EditorMedia {
public:
    // Requests are appended in order and stay after being answered, so index n is the n-th request
    // made to this object.
    std::vector<std::function<void(std::optional<Clip>)>> clips;
    std::vector<std::function<void(std::optional<QString>)>> covers, backgrounds;
    std::vector<std::pair<QString, std::function<void(QList<QImage>)>>> thumbnails;
    std::vector<std::pair<QString, std::function<void(std::optional<TemporaryFile>)>>> received;
    struct DuoRender {
        QList<DuoThumbnailJob> jobs;
        QColor accent;
        std::function<void(QHash<QString, QImage>)> done;
    };
    std::vector<DuoRender> duoRenders;

    void receiveMovie(const QString& path, std::function<void(std::optional<TemporaryFile>)> done) override {
        received.push_back({path, std::move(done)});
    }

    void importClip(TemporaryFile, const QString&, std::function<void(std::optional<Clip>)> done) override {
        clips.push_back(std::move(done));
    }
    void importCover(const CadrionProject&, TemporaryFile, const QString&,
                     std::function<void(std::optional<QString>)> done) override {
        covers.push_back(std::move(done));
    }
    void importBackground(QByteArray, const QString&, std::function<void(std::optional<QString>)> done) override {
        backgrounds.push_back(std::move(done));
    }
    struct BackgroundFile {
        QString path;
        bool temporary = false;
        std::function<void(std::optional<QString>)> done;
    };
    std::vector<BackgroundFile> backgroundFiles;
    void importBackgroundFile(const QString& path, bool temporary, const QString&,
                              std::function<void(std::optional<QString>)> done) override {
        backgroundFiles.push_back({path, temporary, std::move(done)});
    }
    void clipThumbnails(const QString& path, int, std::function<void(QList<QImage>)> done) override {
        thumbnails.push_back({path, std::move(done)});
    }
    void duoThumbnails(QList<DuoThumbnailJob> jobs, QColor accent,
                       std::function<void(QHash<QString, QImage>)> done) override {
        duoRenders.push_back({std::move(jobs), accent, std::move(done)});
    }
};

} // namespace brisma::test
