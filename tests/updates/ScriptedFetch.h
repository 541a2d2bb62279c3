#pragma once

#include "Cadrion/updates/MacUpdatePolicyStore.h"

#include <QPromise>
#include <deque>
#include <memory>

// A policy fetch whose answers the test gives by hand, one per call, in order.
class ScriptedFetch {
public:
    brisma::MacUpdatePolicyStore::Fetch function() {
        return [this] {
            ++calls_;
            auto promise = std::make_shared<QPromise<brisma::UpdateResult<brisma::MacUpdatePolicy>>>();
            promise->start();
            pending_.push_back(promise);
            return promise->future();
        };
    }
    int calls() const { return calls_; }
    bool waiting() const { return !pending_.empty(); }

    // Answers the oldest call still waiting.
    void finish(const brisma::UpdateResult<brisma::MacUpdatePolicy>& result) {
        auto promise = pending_.front();
        pending_.pop_front();
        promise->addResult(result);
        promise->finish();
    }

private:
    int calls_ = 0;
    std::deque<std::shared_ptr<QPromise<brisma::UpdateResult<brisma::MacUpdatePolicy>>>> pending_;
};
