/*
 * Checks which compressed pictures may be dropped without harming others, for HEVC and H.264.
 * Small builders make a configuration record and a packet of two length-prefixed NALs by hand, and
 * a table pairs them with the expected answer. When the layers, the framing or the lengths leave
 * doubt, the expected answer is that the picture must be kept.
 */
#include "Cadrion/media/DisposablePictures.h"

extern "C" {
#include <libavcodec/codec_par.h>
}

#include <gtest/gtest.h>
#include <vector>

using namespace brisma;

namespace {

// A configuration record as MPEG-4 carries it: version 1, four-byte lengths, the given temporal layers.
std::vector<uint8_t> hevcRecord(int temporalLayers) {
    std::vector<uint8_t> record(23, 0);
    record[0] = 1;
    // The low two bits hold the length size minus one, so 3 means four bytes; the layer count
    // starts at bit 3, and two layers give 19.
    record[21] = uint8_t((temporalLayers << 3) | 3);
    return record;
}

std::vector<uint8_t> h264Record() {
    return {1, 0x64, 0, 0x28, 0xff, 0xe0, 0};
}

// One picture: a parameter-set NAL first (which decides nothing), then the slice, each with its length.
std::vector<uint8_t> packet(std::vector<uint8_t> leading, std::vector<uint8_t> slice) {
    std::vector<uint8_t> out;
    for (const auto& nal : {leading, slice}) {
        const size_t n = nal.size();
        // The length is big-endian with its top two bytes fixed at 0, so a NAL must stay under
        // 65536 bytes; one of four bytes gets 0, 0, 0, 4.
        out.insert(out.end(), {0, 0, uint8_t(n >> 8), uint8_t(n)});
        out.insert(out.end(), nal.begin(), nal.end());
    }
    return out;
}

std::vector<uint8_t> hevcSlice(int type, int temporalId) {
    // The type sits just above the first byte's lowest bit, and the second byte carries the
    // temporal id plus one: type 8 at id 0 gives 16, 1.
    return {uint8_t(type << 1), uint8_t(temporalId + 1), 0xaf, 0x12};
}

bool disposable(AVCodecID codec, std::vector<uint8_t> record, const std::vector<uint8_t>& data) {
    AVCodecParameters parameters{};
    parameters.codec_id = codec;
    // extradata only borrows the vector's bytes. The by-value record gives a writable pointer and
    // lives until the answer is returned.
    parameters.extradata = record.data();
    parameters.extradata_size = int(record.size());
    return DisposablePictures(parameters).isDisposable(data.data(), data.size());
}

} // namespace

TEST(DisposablePicturesTest, OnlyPicturesNothingRefersToAreDisposable) {
    const std::vector<uint8_t> hevcSei = {39 << 1, 1, 5};
    const std::vector<uint8_t> h264Sei = {6, 5};
    struct Case {
        const char* name;
        AVCodecID codec;
        std::vector<uint8_t> record;
        std::vector<uint8_t> data;
        bool expected;
    };
    // In H.264 nal_ref_idc is the two bits above the low five: 0x41 gives 2, 0x01 gives 0. The
    // Annex B case reuses the packet that is disposable under h264Record, so only the record
    // changes the answer. The last packet claims 9 bytes where 2 are left.
    const Case cases[] = {
        {"hevc TRAIL_N, one layer", AV_CODEC_ID_HEVC, hevcRecord(1), packet(hevcSei, hevcSlice(0, 0)), true},
        {"hevc RASL_N", AV_CODEC_ID_HEVC, hevcRecord(1), packet(hevcSei, hevcSlice(8, 0)), true},
        {"hevc TRAIL_R", AV_CODEC_ID_HEVC, hevcRecord(1), packet(hevcSei, hevcSlice(1, 0)), false},
        {"hevc CRA", AV_CODEC_ID_HEVC, hevcRecord(1), packet(hevcSei, hevcSlice(21, 0)), false},
        // A non-reference picture of a lower layer may still serve a higher one.
        {"hevc TRAIL_N, lower of two layers", AV_CODEC_ID_HEVC, hevcRecord(2),
         packet(hevcSei, hevcSlice(0, 0)), false},
        {"hevc TRAIL_N, highest of two layers", AV_CODEC_ID_HEVC, hevcRecord(2),
         packet(hevcSei, hevcSlice(0, 1)), true},
        {"hevc, layers unknown", AV_CODEC_ID_HEVC, hevcRecord(0), packet(hevcSei, hevcSlice(0, 0)), false},
        {"h264 slice, nal_ref_idc 0", AV_CODEC_ID_H264, h264Record(), packet(h264Sei, {0x01, 0x9a}), true},
        {"h264 slice, nal_ref_idc 2", AV_CODEC_ID_H264, h264Record(), packet(h264Sei, {0x41, 0x9a}), false},
        {"h264 IDR", AV_CODEC_ID_H264, h264Record(), packet(h264Sei, {0x65, 0x88}), false},
        {"annex b stream", AV_CODEC_ID_H264, {0, 0, 0, 1, 0x67}, packet(h264Sei, {0x01, 0x9a}), false},
        {"length past the end", AV_CODEC_ID_H264, h264Record(), {0, 0, 0, 9, 0x01, 0x9a}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(disposable(c.codec, c.record, c.data), c.expected);
    }
}
