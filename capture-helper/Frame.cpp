/*
 * Carries messages over a byte stream as frames with a 5-byte header. The sending half builds a
 * frame completely, then writes it under one lock shared by all threads. The cutter undoes this on
 * the reading side, whatever pieces the bytes arrive in.
 */
#include "capture-helper/Frame.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace brisma::capture {

// The length counts the payload without the header: 300 bytes are announced as 00 00 01 2C and
// make a frame of 305.
std::string encodeFrame(char32_t kind, std::string_view payload) {
    const auto length = uint32_t(payload.size());
    std::string frame;
    frame.reserve(5 + payload.size());
    frame.push_back(kind < 0x80 ? char(kind) : 'E');
    frame.push_back(char((length >> 24) & 0xff));
    frame.push_back(char((length >> 16) & 0xff));
    frame.push_back(char((length >> 8) & 0xff));
    frame.push_back(char(length & 0xff));
    frame.append(payload);
    return frame;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // Nothing was written before the interruption, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

// A function-local static is created on first use, and C++ makes that safe between threads.
static std::mutex& outputLock() {
    static std::mutex lock;
    return lock;
}

void sendFrame(char32_t kind, std::string_view payload) {
    const std::string frame = encodeFrame(kind, payload);
    std::lock_guard guard(outputLock());
    // A failed write loses the frame; the application has gone or closed its end.
    writeAll(STDOUT_FILENO, frame.data(), frame.size());
}

// Looks at the first byte left out. With "é" (two bytes) and a limit of 1, that byte is a
// continuation, so the cut moves back to 0 and the result is empty. The view shares the caller's
// memory.
std::string_view utf8Prefix(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    // Back over continuation bytes to the start of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

void sendText(char32_t kind, std::string_view text) {
    if (kind != 'E' || text.size() <= kMaximumSentence) return sendFrame(kind, text);
    const std::string_view ellipsis = "\u2026";
    // The ellipsis takes 3 bytes, so at most 2045 bytes of text are kept and the total stays
    // within 2048.
    std::string cut(utf8Prefix(text, kMaximumSentence - ellipsis.size()));
    cut.append(ellipsis);
    sendFrame(kind, cut);
}

void FrameCutter::feed(std::string_view bytes) {
    // Used bytes are dropped only once they fill at least half the buffer, so many small frames
    // don't each move the rest.
    if (offset_ > 0 && offset_ >= buffer_.size() / 2) {
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<Frame> FrameCutter::next() {
    if (buffered() < 5) return std::nullopt;
    const auto* header = reinterpret_cast<const unsigned char*>(buffer_.data() + offset_);
    const uint32_t length =
        (uint32_t(header[1]) << 24) | (uint32_t(header[2]) << 16) | (uint32_t(header[3]) << 8) | header[4];
    // An incomplete frame leaves the offset alone; the next call reads the same header again.
    if (buffered() < 5 + size_t(length)) return std::nullopt;
    Frame frame;
    frame.kind = char(header[0]);
    frame.payload = buffer_.substr(offset_ + 5, length);
    offset_ += 5 + size_t(length);
    return frame;
}

std::string devicesJson(const std::vector<DeviceEntry>& devices) {
    QJsonArray list;
    for (const DeviceEntry& device : devices) {
        list.append(QJsonObject{{"id", QString::fromStdString(device.id)},
                                {"name", QString::fromStdString(device.name)}});
    }
    const QByteArray json = QJsonDocument(list).toJson(QJsonDocument::Compact);
    if (json.isEmpty()) return "[]";
    return std::string(json.constData(), size_t(json.size()));
}

} // namespace brisma::capture
