/*
 * Scales a picture down to RGB and compresses it to JPEG in memory. The scaler context is kept
 * between calls and rebuilt only when size or format changes, which is why one object can't serve
 * two threads at once. Pictures that aren't RGB first have their colour matrix and range set, and
 * any failing step gives no result.
 */
#include "capture-helper/PreviewEncoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace brisma::capture {

PreviewEncoder::~PreviewEncoder() {
    sws_freeContext(sws_);
}

// Both sides must be above zero, which encode checks. 1170 x 2532 has a scale of 900 / 2532 and
// becomes 416 x 900; the lower limit of 1 keeps very thin pictures from losing a side.
std::pair<int, int> PreviewEncoder::previewSize(int width, int height) {
    const double scale = std::min(double(longSide) / std::max(width, height), 1.0);
    return {std::max(1, int(std::lround(width * scale))), std::max(1, int(std::lround(height * scale)))};
}

static int swsColourspace(const AVFrame& picture) {
    switch (picture.colorspace) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        // Untagged: high definition pictures are BT.709 by convention, smaller ones BT.601.
        return picture.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

std::optional<std::string> PreviewEncoder::encode(const AVFrame& picture) {
    if (picture.width <= 0 || picture.height <= 0) return std::nullopt;
    const auto [width, height] = previewSize(picture.width, picture.height);
    const auto format = AVPixelFormat(picture.format);
    sws_ = sws_getCachedContext(sws_, picture.width, picture.height, format, width, height,
                                 AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) return std::nullopt;
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    // RGB pictures have no YUV matrix to choose. For the rest, a wrong matrix shifts colours and a
    // wrong range washes out or crushes contrast.
    if (descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB)) {
        const bool fullRange = picture.color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                               format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
        const int* coefficients = sws_getCoefficients(swsColourspace(picture));
        // The output is full range; 0 and 1 << 16 leave brightness, contrast and saturation
        // unchanged.
        sws_setColorspaceDetails(sws_, coefficients, fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT),
                                 1, 0, 1 << 16, 1 << 16);
    }
    QImage image(width, height, QImage::Format_RGB888);
    uint8_t* destination[1] = {image.bits()};
    // QImage pads rows to 4 bytes, so a row can be longer than width x 3: 417 pixels take 1252
    // bytes, not 1251.
    const int destinationStride[1] = {int(image.bytesPerLine())};
    if (sws_scale(sws_, picture.data, picture.linesize, 0, picture.height, destination, destinationStride) <=
        0)
        return std::nullopt;

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image) || jpeg.isEmpty()) return std::nullopt;
    return std::string(jpeg.constData(), size_t(jpeg.size()));
}

} // namespace brisma::capture
