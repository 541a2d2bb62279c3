/*
 * Hands the size unchecked to PaddedImage, which alone decides layout and failure.
 */
#include "Cadrion/media/VideoOutputBuffer.h"

#include "Cadrion/media/FrameConverter.h"

namespace brisma {

QImage videoOutputBuffer(QSize size) {
    return PaddedImage::make(size);
}

} // namespace brisma
