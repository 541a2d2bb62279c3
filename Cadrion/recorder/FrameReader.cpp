#include "Cadrion/recorder/FrameReader.h"

namespace brisma {

std::optional<FrameReader::Frame> FrameReader::next() {
    if (broken_) return std::nullopt;
    const qsizetype available = buffer_.size() - start_;
    if (available < 5) return std::nullopt;
    const auto* head = reinterpret_cast<const unsigned char*>(buffer_.constData() + start_);
    const quint32 length =
        (quint32(head[1]) << 24) | (quint32(head[2]) << 16) | (quint32(head[3]) << 8) | quint32(head[4]);
    if (length > kMaximumPayload) {
        broken_ = true;
        buffer_.clear();
        start_ = 0;
        return std::nullopt;
    }
    if (available < 5 + qsizetype(length)) return std::nullopt;
    Frame frame{char(head[0]), buffer_.mid(start_ + 5, length)};
    start_ += 5 + length;
    // Drop the used front now and then instead of after every frame, so a read with many small frames
    // does not move the rest over and over.
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 1 << 20) {
        buffer_.remove(0, start_);
        start_ = 0;
    }
    return frame;
}

} // namespace brisma
