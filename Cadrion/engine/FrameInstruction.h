#pragma once

// The instruction of one clip's stretch of the output timeline in the compositor form: which composition
// tracks carry the recording and the cover video, how their frames are turned, the box to draw from and
// the canvas size. Every frame is drawn anew: tweening on, no pass-through track, no post-processing.

#include "Cadrion/engine/RenderBox.h"
#include "Cadrion/media/VideoComposition.h"

#include <QSize>
#include <optional>
#include <vector>

namespace brisma {

class FrameInstruction final : public VideoCompositionInstruction {
public:
    // EXIF orientations (1 up, 3 down, 6 right, 8 left) applied to a track's coded frames.
    FrameInstruction(MediaTimeRange range, std::vector<int> requiredTracks, int mainTrack,
                     int mainOrientation, std::optional<int> coverTrack, int coverOrientation,
                     RenderBoxPtr renderBox, QSize canvasSize)
        : main(mainTrack), mainOrientation(mainOrientation), cover(coverTrack),
          coverOrientation(coverOrientation), box(std::move(renderBox)), size(canvasSize) {
        timeRange = range;
        requiredSourceTrackIDs = std::move(requiredTracks);
        enablePostProcessing = false;
        containsTweening = true;
        passthroughTrackID = 0;
    }

    int main = 0;
    int mainOrientation = 1;
    std::optional<int> cover;
    int coverOrientation = 1;
    RenderBoxPtr box;
    QSize size;
};

} // namespace brisma
