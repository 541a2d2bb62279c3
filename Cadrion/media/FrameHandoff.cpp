/*
 * Passes frames through a bounded queue guarded by one mutex. Both sides wait on the same
 * condition variable, so every push, pop and flag change notifies all waiters.
 */
#include "Cadrion/media/FrameHandoff.h"

namespace brisma {

bool FrameHandoff::push(av::FramePtr frame) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return frames_.size() < kCapacity || stopped_; });
    // Tested even when there is room, so that nothing is queued after stop().
    if (stopped_) return false;
    frames_.push_back(std::move(frame));
    changed_.notify_all();
    return true;
}

void FrameHandoff::end(const QString& error) {
    std::lock_guard lock(mutex_);
    ended_ = true;
    error_ = error;
    changed_.notify_all();
}

av::FramePtr FrameHandoff::pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !frames_.empty() || ended_; });
    // Frames queued before end() are still handed out; null comes only after the last.
    if (frames_.empty()) return nullptr;
    av::FramePtr frame = std::move(frames_.front());
    frames_.pop_front();
    changed_.notify_all();
    return frame;
}

QString FrameHandoff::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void FrameHandoff::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

bool FrameHandoff::hasEnded() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

} // namespace brisma
