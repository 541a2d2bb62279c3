#pragma once

// Lays a project's clips end to end on one output timeline (trimmed, each at its speed, with their sound
// and the foldable's cover video on a second track) and says how every output frame is drawn: by the
// per-frame filter handler when nothing more is needed (every clip has a picture, all sources carry the
// same preferred transform, no cover video), otherwise by FrameCompositor under one FrameInstruction per
// clip. Both draw from the project in the caller's RenderBox. Every call builds everything anew.

#include "Cadrion/engine/EngineResult.h"
#include "Cadrion/engine/RenderBox.h"
#include "Cadrion/media/Composition.h"
#include "Cadrion/media/VideoComposition.h"

#include <QFuture>
#include <QSizeF>
#include <QTransform>

namespace brisma {

struct CadrionProject;

struct BuiltComposition {
    Composition composition;
    VideoComposition videoComposition;
};

// Reads the clips' files from ProjectFiles. Fails with EngineError::NoPicture when no video track can be
// made, or with the media layer's sentence when a clip's or the cover's range cannot be inserted.
EngineResult<BuiltComposition> buildComposition(const CadrionProject& project, const RenderBoxPtr& box,
                                                int fps, bool forceCompositor, QSizeF renderSize);
// The same on the global thread pool.
QFuture<EngineResult<BuiltComposition>> buildCompositionAsync(const CadrionProject& project,
                                                              const RenderBoxPtr& box, int fps,
                                                              bool forceCompositor, QSizeF renderSize);

// Fills a track with an empty stretch from its end up to t; nothing without a track or when it reaches t.
void pad(CompositionTrack* track, const MediaTime& t);

// The EXIF orientation of a preferred transform: its angle atan2(b, a) in whole degrees (halves away from
// zero) gives right (6) at 90, left (8) at −90, down (3) at ±180 and up (1) at any other angle.
int orientation(const QTransform& transform);

} // namespace brisma
