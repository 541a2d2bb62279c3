#pragma once

#include <QByteArray>
#include <optional>

namespace brisma {

// Cuts the capture helper's output into frames: one kind byte, a big-endian 32-bit payload length, the
// payload. Bytes of an incomplete frame are kept for the next push.
class FrameReader {
public:
    struct Frame {
        char kind = 0;
        QByteArray payload;
    };

    // Longer payloads are taken as a sign that the stream is garbage (a live picture is well under 1 MiB).
    static constexpr quint32 kMaximumPayload = 64u * 1024 * 1024;

    void push(const char* data, qsizetype size) { buffer_.append(data, size); }
    void push(const QByteArray& data) { buffer_.append(data); }

    // The next complete frame, if one is buffered. Once a length above the bound is seen the reader is
    // broken for good and returns nothing more.
    std::optional<Frame> next();

    bool broken() const { return broken_; }
    qsizetype buffered() const { return buffer_.size() - start_; }

private:
    QByteArray buffer_;
    qsizetype start_ = 0; // bytes at the front already handed out
    bool broken_ = false;
};

} // namespace brisma
