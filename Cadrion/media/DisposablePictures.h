#pragma once

// Tells, from a stream's coded bytes, which pictures no other picture is decoded from (H.264 slices with
// nal_ref_idc 0; HEVC sub-layer non-reference pictures of the highest temporal layer). Leaving such a
// picture undecoded changes no other picture, so a decoder catching up to a later frame may skip it. Only
// MPEG-4 style length-prefixed streams are understood; for anything else nothing is disposable.
// A plain value: any thread.

#include <cstddef>
#include <cstdint>

struct AVCodecParameters;

namespace brisma {

class DisposablePictures {
public:
    DisposablePictures() = default;
    explicit DisposablePictures(const AVCodecParameters& codec);

    // Whether the picture coded in this packet may be left undecoded.
    bool isDisposable(const uint8_t* data, size_t size) const;

private:
    enum class Kind { None, H264, HEVC };
    bool h264Disposable(uint8_t header) const;
    bool hevcDisposable(const uint8_t* header, size_t size) const;

    Kind kind_ = Kind::None;
    int lengthSize_ = 0;
    int highestTemporalId_ = -1;
};

} // namespace brisma
