/*
 * Hands work from any thread to one worker: post appends under mutex_ and wakes run, which
 * executes items singly until the destructor sets stopping_ and joins.
 */
#include "capture-helper/SerialQueue.h"

#include <pthread.h>

namespace brisma::capture {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialQueue::post(std::function<void()> work) {
    {
        std::lock_guard guard(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::run() {
    // Thread names are limited to 15 characters; the tail of the label is the distinctive part.
    const std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
    pthread_setname_np(pthread_self(), name.c_str());
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
            // Tests for emptiness, not stopping_, so items queued before shutdown still run before
            // the join returns.
            if (work_.empty()) return;
            work = std::move(work_.front());
            work_.pop_front();
        }
        // The mutex is released by now, so the work itself may call post without deadlocking.
        work();
    }
}

} // namespace brisma::capture
