#pragma once

// The hand-off between an export's picture side (decoding, compositing, conversion to YUV) on a thread of
// its own and the encoder: a few converted frames ahead, so that both stay busy while memory stays bounded.
// One producer thread and one consumer thread.

#include "Cadrion/media/AvSupport.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace brisma {

class FrameHandoff {
public:
    // Three frames ride out the encoder's uneven pace (key frames, look-ahead) and hold at 4K 36 MB.
    static constexpr size_t kCapacity = 3;

    // Producer: waits while the queue is full; false once the consumer has stopped (the frame is dropped).
    bool push(av::FramePtr frame);
    // Producer: no more frames; `error` says why when the picture side failed.
    void end(const QString& error);

    // Consumer: the next frame, or null once the producer ended and the queue is empty.
    av::FramePtr pop();
    // After pop() gave null: why the picture side stopped, empty when it reached the end.
    QString error() const;
    // Consumer: it takes no more frames; a producer waiting in push() returns.
    void stop();
    bool hasEnded() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<av::FramePtr> frames_;
    bool ended_ = false;
    bool stopped_ = false;
    QString error_;
};

} // namespace brisma
