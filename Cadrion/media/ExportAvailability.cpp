/*
 * Repeats the two lookups openVideoEncoder and openAudioEncoder start with, but opens nothing, so
 * opening can still fail.
 */
#include "Cadrion/media/ExportAvailability.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace brisma {

bool isExportPresetAvailable(ExportPreset preset) {
    const QByteArray encoder = ExportEncoderSettings::forPreset(preset).encoder.toUtf8();
    return avcodec_find_encoder_by_name(encoder.constData()) && avcodec_find_encoder(AV_CODEC_ID_AAC);
}

} // namespace brisma
