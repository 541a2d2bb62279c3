#pragma once

#include "Cadrion/media/ExportSession.h"

namespace brisma {

// Whether this build of FFmpeg has the encoders a preset writes with (its video encoder and AAC).
bool isExportPresetAvailable(ExportPreset preset);

} // namespace brisma
