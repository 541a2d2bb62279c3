#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisma::capture {

// One message on the helper's standard output: a kind byte, a 4-byte big-endian length and the payload.
struct Frame {
    char kind = 0;
    std::string payload;
};

// The bytes of one frame. A kind that is not ASCII is sent as 'E'.
std::string encodeFrame(char32_t kind, std::string_view payload);

// Writes one whole frame to standard output under the process-wide output lock. Short writes are completed
// inside the lock so no other frame can land in the middle; a write error drops the frame.
void sendFrame(char32_t kind, std::string_view payload);
// A sentence for the user ("E") longer than kMaximumSentence bytes is cut at a character boundary and ends
// in "…": an error text that quotes a long path or a library's message stays readable.
void sendText(char32_t kind, std::string_view text);
constexpr size_t kMaximumSentence = 2048;

// The first `limit` bytes of UTF-8 text or less, never ending inside a character.
std::string_view utf8Prefix(std::string_view text, size_t limit);

// Writes every byte, retrying short writes and interrupted calls. False on a write error.
bool writeAll(int fd, const char* data, size_t size);

// The reading side: keeps unused bytes and hands out a frame once its header and whole payload are there.
class FrameCutter {
public:
    void feed(std::string_view bytes);
    std::optional<Frame> next();
    size_t buffered() const { return buffer_.size() - offset_; }

private:
    std::string buffer_;
    size_t offset_ = 0;
};

// A connected phone as the "D" list shows it.
struct DeviceEntry {
    std::string id;
    std::string name;
};

// The compact JSON array of the "D" frame; "[]" when empty.
std::string devicesJson(const std::vector<DeviceEntry>& devices);

} // namespace brisma::capture
