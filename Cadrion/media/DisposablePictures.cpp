#include "Cadrion/media/DisposablePictures.h"

extern "C" {
#include <libavcodec/codec_par.h>
}

namespace brisma {

DisposablePictures::DisposablePictures(const AVCodecParameters& codec) {
    const uint8_t* extra = codec.extradata;
    const int size = codec.extradata_size;
    // Both configuration records begin with version 1; Annex B extradata begins with a start code.
    if (!extra || size < 1 || extra[0] != 1) return;
    if (codec.codec_id == AV_CODEC_ID_H264 && size >= 7) {
        kind_ = Kind::H264;
        lengthSize_ = (extra[4] & 3) + 1;
    } else if (codec.codec_id == AV_CODEC_ID_HEVC && size >= 23) {
        // numTemporalLayers 0 means unknown: a non-reference picture might then serve a higher layer.
        const int layers = (extra[21] >> 3) & 7;
        if (layers == 0) return;
        kind_ = Kind::HEVC;
        lengthSize_ = (extra[21] & 3) + 1;
        highestTemporalId_ = layers - 1;
    }
    if (lengthSize_ == 3) kind_ = Kind::None; // not a valid length size
}

bool DisposablePictures::isDisposable(const uint8_t* data, size_t size) const {
    if (kind_ == Kind::None || !data) return false;
    size_t at = 0;
    while (at + size_t(lengthSize_) < size) {
        size_t length = 0;
        for (int i = 0; i < lengthSize_; ++i)
            length = (length << 8) | data[at + size_t(i)];
        at += size_t(lengthSize_);
        if (length == 0 || length > size - at) return false;
        const uint8_t* nal = data + at;
        at += length;
        // The first slice decides: every slice of a picture has the same kind.
        if (kind_ == Kind::H264) {
            const int type = nal[0] & 0x1f;
            if (type == 1 || type == 5) return h264Disposable(nal[0]);
        } else {
            const int type = (nal[0] >> 1) & 0x3f;
            if (type <= 31) return hevcDisposable(nal, length);
        }
    }
    return false;
}

bool DisposablePictures::h264Disposable(uint8_t header) const {
    return ((header >> 5) & 3) == 0;
}

bool DisposablePictures::hevcDisposable(const uint8_t* header, size_t size) const {
    if (size < 2) return false;
    const int type = (header[0] >> 1) & 0x3f;
    const int temporalId = (header[1] & 7) - 1;
    // TRAIL_N, TSA_N, STSA_N, RADL_N, RASL_N and the reserved non-reference types: the even ones below 16.
    const bool subLayerNonReference = type <= 14 && type % 2 == 0;
    return subLayerNonReference && temporalId == highestTemporalId_;
}

} // namespace brisma
