#pragma once

#include <optional>
#include <string>

extern "C" {
#include <libavutil/frame.h>
}

struct SwsContext;

namespace brisma::capture {

// Turns a picture into the JPEG of an "F" frame: sRGB, quality 0.7, at most 900 pixels on its longer side
// (smaller pictures keep their size). Used on one thread only.
class PreviewEncoder {
public:
    static constexpr int longSide = 900;
    static constexpr int quality = 70;

    PreviewEncoder() = default;
    ~PreviewEncoder();
    PreviewEncoder(const PreviewEncoder&) = delete;
    PreviewEncoder& operator=(const PreviewEncoder&) = delete;

    std::optional<std::string> encode(const AVFrame& picture);

    // The preview size of a picture: scaled by min(900 / longer side, 1), rounded.
    static std::pair<int, int> previewSize(int width, int height);

private:
    SwsContext* sws_ = nullptr;
};

} // namespace brisma::capture
