#pragma once

// Draws the output frames of a composition with the frame assembly: the recipe of each frame is built on
// the caller's thread, the pixels are rendered on a small pool of workers (at most three frames at once).
// A reader that takes parts gets a flat phone's frame at rest as its screen's rectangle over the baked
// still layer, so only that rectangle is rendered and converted.
// Requests waiting for a worker when the reader cancels are dropped without being rendered: each request
// carries the generation it was accepted in and a worker checks it before rendering. Waiting requests sit
// in the pool's queue; no thread is held per request.

#include "Cadrion/engine/RenderBox.h"
#include "Cadrion/media/VideoComposition.h"
#include "Cadrion/picture/Picture.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace brisma {

struct CadrionProject;

class FrameCompositor final : public VideoCompositor {
public:
    static constexpr int kMaxRenders = 3;

    // Renders a frame's recipe over `region` (y-up canvas pixels, the buffer's size) into the buffer; false
    // with a sentence on failure. Tests replace it to hold renders back; the default renders with
    // Composer::shared().context.
    using Renderer =
        std::function<bool(const Picture& recipe, const QRect& region, QImage& buffer, QString* error)>;

    explicit FrameCompositor(Renderer renderer = {});
    ~FrameCompositor() override; // waits for the renders handed to the workers
    FrameCompositor(const FrameCompositor&) = delete;
    FrameCompositor& operator=(const FrameCompositor&) = delete;

    void startRequest(VideoCompositionRequestPtr request) override;
    void cancelAllPendingRequests() override;

    // Made for every reader of a compositor-form video composition.
    static std::shared_ptr<VideoCompositor> make();

    uint64_t generation() const;
    // The cover picture read last; none before the first cover frame.
    std::optional<Picture> lastCover() const;

    // A solid black 1179 × 2556 picture: the screen content of a frame whose recording frame is missing.
    static const Picture& blackPlaceholder();
    // Renders with Composer::shared().context.
    static bool renderInto(const Picture& recipe, const QRect& region, QImage& buffer, QString* error);
    // How a recording of `recording` pixels is converted at the size every frame of the project draws it
    // on a canvas of `size`, with the weights the picture layer would resample it with: null when frames
    // draw it otherwise (Composer::drawnPlacement). The pixels made are the transformed recording's,
    // rounded outward; the rectangle is in top-left canvas pixels.
    static DrawnSourcePtr drawnSource(const CadrionProject& project, QSize size, QSize recording);
    // VideoComposition::drawnSource for the project on a canvas of `size`: drawnSource, made once per
    // recording size, at every time no zoom is in force. Any thread.
    static std::function<DrawnSourcePtr(QSize, const MediaTime&)> drawnSources(const CadrionProject& project,
                                                                               QSize size);

private:
    struct State;
    std::shared_ptr<State> d;
};

// The per-frame handler of the filter form: draws the project in the box at the request's time over the
// request's (already upright) picture and finishes the request.
void drawFilteringRequest(VideoCompositionFilterRequest& request, const RenderBoxPtr& box, QSize size);

} // namespace brisma
