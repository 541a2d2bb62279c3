#pragma once

// Turns decoded frames into 8-bit sRGB RGBA pictures, and RGBA pictures into frames for an encoder.
// Internal to the media layer.

#include "Cadrion/media/Asset.h"
#include "Cadrion/media/AvSupport.h"
#include "Cadrion/media/DrawnSource.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QTransform>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;
struct AVFilterGraph;
struct AVFilterContext;

namespace brisma {

// RGBA pictures whose rows have room to spare: swscale's SIMD paths read and write a little past the end
// of a row, which a tightly packed QImage does not allow.
struct PaddedImage {
    static QImage make(QSize size); // Format_RGBA8888_Premultiplied; null when out of memory
    static bool isPadded(const QImage& image);

    // While one lives (an export), freed pictures are kept, a bounded few, for the next ones of their
    // size; when the last one goes the kept ones are freed. Without one a freed picture goes straight back.
    // Any thread.
    class Reuse {
    public:
        Reuse();
        ~Reuse();
        Reuse(const Reuse&) = delete;
        Reuse& operator=(const Reuse&) = delete;
    };
};

class FrameConverter {
public:
    // outputSize is the size before `transform` (the coded picture's orientation); the transform, a
    // quarter turn or mirror mapping onto the origin, is applied after scaling.
    FrameConverter(const VideoColor& declared, QSize outputSize, const QTransform& transform, int threads);
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // A null image when the frame cannot be converted.
    QImage convert(const AVFrame* frame);
    // The frame at the size it is drawn (the drawn rectangle's size): only 8-bit planar SDR frames of its
    // source size, unturned (an identity transform); a null image for any other.
    QImage convertDrawn(const AVFrame* frame, const DrawnSource& drawn) const;

private:
    struct SourceColour {
        AVPixelFormat format = AV_PIX_FMT_NONE; // the J formats as their plain twins, `full` set
        int matrix = 0;                         // a swscale colour-space code
        bool full = false;
    };
    SourceColour colourOf(const AVFrame* frame) const;
    bool isHdr(const AVFrame* frame) const;
    // 8-bit planar YUV at the output size straight into the image; false when the frame is anything else.
    bool convertDirectly(const AVFrame* frame, QImage& image) const;
    bool ensureScaler(const AVFrame* frame);
    bool ensureToneMapper(const AVFrame* frame);
    const AVFrame* toneMap(const AVFrame* frame);

    VideoColor declared_;
    QSize size_;
    QTransform transform_;
    int threads_;

    SwsContext* sws_ = nullptr;
    int swsWidth_ = 0, swsHeight_ = 0, swsFormat_ = -1, swsMatrix_ = -1, swsFull_ = -1;

    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    int graphWidth_ = 0, graphHeight_ = 0, graphFormat_ = -1;
    double graphPeak_ = 0;
    AVFrame* mapped_ = nullptr;
    bool toneMapFailed_ = false;
};

// Whether a rectangle of luma pixels holds whole 4:2:0 chroma blocks: even position and size.
inline bool onWholeChromaBlocks(const QRect& r) {
    return r.x() % 2 == 0 && r.y() % 2 == 0 && r.width() % 2 == 0 && r.height() % 2 == 0;
}

// RGBA (premultiplied, opaque) to the encoder's YUV 4:2:0 with BT.709 coefficients and limited range.
class EncoderFrameConverter {
public:
    EncoderFrameConverter(QSize size, AVPixelFormat format, int threads);
    ~EncoderFrameConverter();
    EncoderFrameConverter(const EncoderFrameConverter&) = delete;
    EncoderFrameConverter& operator=(const EncoderFrameConverter&) = delete;
    // Fills `frame` (allocated by the caller with the size and format); false on failure.
    bool convert(const QImage& image, AVFrame* frame);
    // The same for `still` with `part` in place at `at` (even position and size): the still is converted
    // once and kept while the frames over it come, so per frame only the part is.
    bool convertOver(const QImage& still, const QImage& part, QPoint at, AVFrame* frame);

private:
    bool fits(const QImage& image, const AVFrame* frame) const;
    bool keepStill(const QImage& still);

    QSize size_;
    int threads_;
    bool supported_;
    QImage still_;            // the still converted last, kept so its identity stays its own
    av::FramePtr stillFrame_; // it converted
};

} // namespace brisma
