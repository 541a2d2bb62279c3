#pragma once

// An export's sound: the composition's mix read in the encoder's frame size, made planar and encoded as far
// as the picture has come, so the muxer interleaves without buffering much. Lives on the export's thread.

#include "Cadrion/media/AvSupport.h"
#include "Cadrion/media/CompositionAudioReader.h"

#include <QString>
#include <vector>

namespace brisma {

class ExportMuxer;

class ExportSound {
public:
    // `codec` is the open AAC encoder, `stream` its stream in `muxer`; all outlive this.
    ExportSound(CompositionAudioReader& audio, AVCodecContext* codec, AVStream* stream, ExportMuxer& muxer);

    // Encodes the sound up to sample `limit`; everything left when it is negative. Empty on success, else
    // why not.
    QString encodeUntil(int64_t limit);
    // Flushes the encoder into the file. Empty on success, else why not.
    QString finish();

private:
    QString encodeChunk(int64_t samples);

    CompositionAudioReader& audio_;
    AVCodecContext* codec_;
    AVStream* stream_;
    ExportMuxer& muxer_;
    AudioFormat format_;
    int chunk_;
    bool smallLast_;
    std::vector<float> interleaved_;
    av::FramePtr frame_ = av::makeFrame();
    int64_t pts_ = 0;
};

} // namespace brisma
