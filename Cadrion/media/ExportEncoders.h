#pragma once

// Opening an export's encoders: the picture encoder for BT.709 limited-range 4:2:0 frames of the output's
// size and rate with the settings' speed, quality and profile; AAC for the sound. Each returns the open
// encoder, or null with the sentence for the user in *error. Any thread.

#include "Cadrion/media/AvSupport.h"
#include "Cadrion/media/CompositionAudioReader.h"
#include "Cadrion/media/ExportSession.h"

#include <QSize>

namespace brisma {

av::CodecPtr openVideoEncoder(const ExportEncoderSettings& settings, QSize size,
                              const MediaTime& frameDuration, bool globalHeader, QString* error);
av::CodecPtr openAudioEncoder(const AudioFormat& format, int bitRate, bool globalHeader, QString* error);

} // namespace brisma
