#pragma once

#include "updater-plugin/BrismaUpdaterPlugin.h"

#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The plug-in's driver over a scripted updater and a clock the test advances. Everything the plug-in
// sends and every answer it gives goes into one transcript: "checking", "downloading 0.25",
// "failed: <sentence>", "reply install", "acknowledged", "permission automatic off, profile off".
namespace brisma::updater::testing {

class ScriptedUpdater : public Updater {
public:
    std::optional<QString> startFailure;
    bool canCheck = true;
    int checks = 0;
    std::optional<QString> start() override { return startFailure; }
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++checks; }
};

class FakeClock {
public:
    void schedule(int ms, std::function<void()> then) { pending_.push_back({now_ + ms, std::move(then)}); }
    void advance(int ms) {
        now_ += ms;
        for (std::size_t i = 0; i < pending_.size();) {
            if (pending_[i].first > now_) {
                ++i;
                continue;
            }
            const std::function<void()> due = std::move(pending_[i].second);
            pending_.erase(pending_.begin() + std::ptrdiff_t(i));
            due();
        }
    }

private:
    qint64 now_ = 0;
    std::vector<std::pair<qint64, std::function<void()>>> pending_;
};

struct DriverFixture {
    QStringList transcript;
    ScriptedUpdater* updater = nullptr; // owned by the plug-in once configured
    FakeClock clock;
    std::unique_ptr<BrismaUpdaterPlugin> plugin;

    explicit DriverFixture(std::optional<QString> startFailure = std::nullopt);
    bool configure(QString* error = nullptr);

    ChoiceReply reply();
    Acknowledgement acknowledgement();
    static QString describe(const QVariantMap& event);
};

} // namespace brisma::updater::testing
