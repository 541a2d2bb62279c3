#include "Cadrion/engine/FrameCompositor.h"

#include "Cadrion/engine/Composer.h"
#include "Cadrion/engine/FrameInstruction.h"
#include "Cadrion/media/VideoOutputBuffer.h"
#include "Cadrion/picture/TentTaps.h"

#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace brisma {

struct FrameCompositor::State {
    Renderer renderer;
    mutable std::mutex lock; // guards lastCover and generation
    std::optional<Picture> lastCover;
    uint64_t generation = 0;
    QThreadPool drawing;
};

namespace {

Picture pictureOf(const QImage& frame, int orientation) {
    const Picture picture = Picture::fromImage(frame);
    return orientation == 1 ? picture : picture.oriented(orientation);
}

// A recording's frame as the Composer takes it and, when it came at the size it is drawn, as it came: its
// pixels where the drawn placement puts them, its extent the recording's transformed.
struct Recording {
    Picture picture;
    std::optional<Picture> placed;
};

Recording recordingOf(const QImage& frame, int orientation, const DrawnSourcePtr& drawn, QSize canvas) {
    if (frame.isNull()) return {FrameCompositor::blackPlaceholder(), {}};
    if (!drawn) return {pictureOf(frame, orientation), {}};
    const QRectF extent = drawn->placement.mapRect(QRectF(QPointF(0, 0), QSizeF(drawn->sourceSize)));
    const QPointF origin(drawn->rect.x(), canvas.height() - drawn->rect.y() - drawn->rect.height());
    const Picture placed = Picture::fromImage(frame, origin).cropped(extent);
    // Anything drawing the recording otherwise draws it back from there: softer, but in its place.
    return {placed.transformed(drawn->placement.inverted()), placed};
}

Composer::LayeredFrame layeredOf(const RenderBox::Snapshot& snap, double t, QSize size, const Recording& main,
                                 const std::optional<Picture>& cover) {
    if (main.placed && !snap.move)
        if (auto frame = Composer::shared().compositePlaced(snap.project, t, size, *main.placed))
            return std::move(*frame);
    return Composer::shared().compositeLayered(snap.project, t, size, main.picture, cover, snap.move);
}

// The tent's taps without the zero weights at its feet: every position's taps, in their order, from its
// first weighed one, as many as the widest run of weighed ones needs (the rest weigh 0 at its last index).
// A tent of radius R spans at most ceil(2R) pixel centres but has ceil(2R) + 1 taps, so this saves the
// passes at least one tap of each pixel; the sums do not change, as a weight of 0 adds nothing.
TentTaps withoutFeet(const TentTaps& tent, int count) {
    std::vector<int> from(static_cast<size_t>(count), 0);
    int n = 1;
    for (int i = 0; i < count; ++i) {
        const float* w = tent.w.data() + size_t(i) * tent.n;
        int first = 0, last = tent.n - 1;
        while (first < tent.n && w[first] == 0.0f)
            ++first;
        while (last > first && w[last] == 0.0f)
            --last;
        from[size_t(i)] = first < tent.n ? first : 0;
        n = std::max(n, first < tent.n ? last - first + 1 : 1);
    }
    TentTaps trimmed;
    trimmed.n = n;
    trimmed.idx.resize(size_t(count) * n);
    trimmed.w.resize(size_t(count) * n);
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < n; ++k) {
            const int at = from[size_t(i)] + k;
            const size_t to = size_t(i) * n + k;
            trimmed.idx[to] = tent.idx[size_t(i) * tent.n + std::min(at, tent.n - 1)];
            trimmed.w[to] = at < tent.n ? tent.w[size_t(i) * tent.n + at] : 0.0f;
        }
    return trimmed;
}

// The tent's taps of one axis of the y-up canvas over `size` source pixels, for `count` output pixels from
// `first`: output pixel i's centre maps to source coordinate scale · (first + i + 0.5) + shift. Flipped, the
// output and source positions count from the top of `count` and `size`.
ResampleTaps tapsOf(int first, int count, double scale, double shift, int size, bool flipped) {
    TentTaps whole;
    makeTentTaps(whole, count, scale * (first + 0.5) + shift, scale, size);
    const TentTaps tent = withoutFeet(whole, count);
    ResampleTaps taps;
    taps.n = tent.n;
    taps.index.resize(tent.idx.size());
    taps.weight.resize(tent.w.size());
    for (int i = 0; i < count; ++i) {
        const int from = flipped ? count - 1 - i : i;
        for (int k = 0; k < tent.n; ++k) {
            const size_t to = size_t(i) * tent.n + k, at = size_t(from) * tent.n + k;
            taps.index[to] = flipped ? size - 1 - tent.idx[at] : tent.idx[at];
            taps.weight[to] = tent.w[at];
        }
    }
    return taps;
}

} // namespace

DrawnSourcePtr FrameCompositor::drawnSource(const CadrionProject& project, QSize size, QSize recording) {
    const std::optional<QTransform> placement = Composer::shared().drawnPlacement(project, size, recording);
    if (!placement) return nullptr;
    const Picture placed = Picture::solid(Qt::black)
                               .cropped(QRectF(QPointF(0, 0), QSizeF(recording)))
                               .transformed(*placement);
    const QRect bounds = placed.pixelExtent(); // y up
    // A warp's source point of an output point, as the picture layer works it out.
    const QTransform h = placement->inverted();
    if (bounds.isEmpty() || h.m12() != 0 || h.m21() != 0) return nullptr;
    auto drawn = std::make_shared<DrawnSource>();
    drawn->sourceSize = recording;
    drawn->placement = *placement;
    drawn->rect = QRect(bounds.x(), size.height() - bounds.y() - bounds.height(), bounds.width(), bounds.height());
    drawn->columns = tapsOf(bounds.x(), bounds.width(), h.m11(), h.m31(), recording.width(), false);
    drawn->rows = tapsOf(bounds.y(), bounds.height(), h.m22(), h.m32(), recording.height(), true);
    return drawn->isValid() ? drawn : nullptr;
}

std::function<DrawnSourcePtr(QSize, const MediaTime&)> FrameCompositor::drawnSources(const CadrionProject& project,
                                                                                     QSize size) {
    struct Made {
        std::mutex lock;
        std::map<std::pair<int, int>, DrawnSourcePtr> bySize;
    };
    auto made = std::make_shared<Made>();
    return [project, size, made](QSize recording, const MediaTime& time) -> DrawnSourcePtr {
        // A zoom magnifies the frame as it is: the recording is drawn larger.
        if (Composer::zoom(project, time.seconds())) return nullptr;
        std::lock_guard guard(made->lock);
        const auto key = std::make_pair(recording.width(), recording.height());
        auto it = made->bySize.find(key);
        if (it == made->bySize.end()) it = made->bySize.emplace(key, drawnSource(project, size, recording)).first;
        return it->second;
    };
}

namespace {

// What a frame's worker draws: the whole canvas, or only the live rectangle when the reader takes the
// frame as a part over its still layer.
struct FrameDrawing {
    Picture recipe;
    QImage still; // null: the whole canvas
    QRect live;   // top-left canvas pixels
    QRect clear;  // within live, where the frame is the recording alone; may be empty
    QSize canvas;

    // The renders that make up `live`, in top-left canvas pixels: the clear middle on its own, and the
    // bands and edges around it. Rendered in one, the renderer's tiles reach from the middle into the thin
    // edges beside it, and a tile that is partly frame and partly recording blends all of its pixels in
    // floats; on its own, the middle's tiles are copied as they are.
    std::vector<QRect> parts() const {
        if (clear.isEmpty() || !live.contains(clear)) return {live};
        const QRect around[] = {{live.left(), live.top(), live.width(), clear.top() - live.top()},
                                {live.left(), clear.top(), clear.left() - live.left(), clear.height()},
                                clear,
                                {clear.right() + 1, clear.top(), live.right() - clear.right(), clear.height()},
                                {live.left(), clear.bottom() + 1, live.width(), live.bottom() - clear.bottom()}};
        std::vector<QRect> nonEmpty;
        for (const QRect& part : around)
            if (!part.isEmpty()) nonEmpty.push_back(part);
        return nonEmpty;
    }
    // A part in the renderer's terms: y-up canvas pixels.
    QRect regionOf(const QRect& part) const {
        return {part.x(), canvas.height() - part.bottom() - 1, part.width(), part.height()};
    }
};

FrameDrawing drawingOf(Composer::LayeredFrame layered, bool takesParts, QSize canvas) {
    if (!takesParts || layered.still.size() != canvas)
        return {std::move(layered.frame), {}, QRect(QPoint(0, 0), canvas), {}, canvas};
    return {std::move(layered.frame), std::move(layered.still), layered.live, layered.clear, canvas};
}

// Every part of the drawing rendered into its place in `buffer` (the live rectangle's pixels).
bool renderParts(const FrameCompositor::Renderer& renderer, const FrameDrawing& drawing, QImage& buffer,
                 QString* error) {
    for (const QRect& part : drawing.parts()) {
        if (part == drawing.live) return renderer(drawing.recipe, drawing.regionOf(part), buffer, error);
        const QPoint at = part.topLeft() - drawing.live.topLeft();
        QImage view(buffer.bits() + at.y() * buffer.bytesPerLine() + at.x() * 4, part.width(), part.height(),
                    buffer.bytesPerLine(), buffer.format());
        if (!renderer(drawing.recipe, drawing.regionOf(part), view, error)) return false;
    }
    return true;
}

// Either request form, finished with what was drawn into `buffer`.
template <class Request> void finishDrawn(Request& request, FrameDrawing& drawing, QImage buffer) {
    if (drawing.still.isNull())
        request.finish(std::move(buffer));
    else
        request.finishPart(std::move(buffer), drawing.live.topLeft(), std::move(drawing.still));
}

} // namespace

FrameCompositor::FrameCompositor(Renderer renderer) : d(std::make_shared<State>()) {
    d->renderer = renderer ? std::move(renderer) : Renderer(&FrameCompositor::renderInto);
    d->drawing.setObjectName(QStringLiteral("com.brisma.frames"));
    d->drawing.setMaxThreadCount(kMaxRenders);
}

FrameCompositor::~FrameCompositor() {
    d->drawing.waitForDone();
}

std::shared_ptr<VideoCompositor> FrameCompositor::make() {
    return std::make_shared<FrameCompositor>();
}

const Picture& FrameCompositor::blackPlaceholder() {
    static const Picture black = Picture::solid(Qt::black).cropped(QRectF(0, 0, 1179, 2556));
    return black;
}

bool FrameCompositor::renderInto(const Picture& recipe, const QRect& region, QImage& buffer, QString* error) {
    RenderTarget target;
    target.data = buffer.bits();
    target.width = buffer.width();
    target.height = buffer.height();
    target.bytesPerLine = buffer.bytesPerLine();
    target.format =
        buffer.format() == QImage::Format_ARGB32_Premultiplied ? PixelFormat::BGRA8 : PixelFormat::RGBA8;
    if (recipe.render(region, target, Composer::shared().context)) return true;
    if (error) *error = EngineError::message(EngineError::FrameNotDrawn);
    return false;
}

uint64_t FrameCompositor::generation() const {
    std::lock_guard guard(d->lock);
    return d->generation;
}

std::optional<Picture> FrameCompositor::lastCover() const {
    std::lock_guard guard(d->lock);
    return d->lastCover;
}

void FrameCompositor::cancelAllPendingRequests() {
    std::lock_guard guard(d->lock);
    ++d->generation;
}

void FrameCompositor::startRequest(VideoCompositionRequestPtr request) {
    const auto* instruction = dynamic_cast<const FrameInstruction*>(request->instruction());
    if (!instruction || !instruction->box) {
        request->finishWithError(EngineError::message(EngineError::FrameNotDrawn));
        return;
    }

    const Recording main = recordingOf(request->sourceFrame(instruction->main), instruction->mainOrientation,
                                       request->sourceDrawn(instruction->main), request->renderSize());

    std::optional<Picture> cover;
    if (instruction->cover) {
        const QImage coverFrame = request->sourceFrame(*instruction->cover);
        if (!coverFrame.isNull()) cover = pictureOf(coverFrame, instruction->coverOrientation);
    }
    uint64_t generation = 0;
    {
        std::lock_guard guard(d->lock);
        if (instruction->cover) {
            if (cover)
                d->lastCover = cover;
            else
                cover = d->lastCover;
        }
        generation = d->generation;
    }

    const RenderBox::Snapshot snap = instruction->box->snapshot();
    const double t = request->compositionTime().seconds();
    instruction->box->setSource({main.picture, cover, t});

    // The recipe is cheap once the caches are warm; the pixels are the costly part and go to the workers.
    FrameDrawing drawing = drawingOf(layeredOf(snap, t, instruction->size, main, cover), request->takesParts(),
                                     request->renderSize());
    QImage buffer =
        drawing.still.isNull() ? request->newOutputBuffer() : request->newPartBuffer(drawing.live.size());
    if (buffer.isNull()) {
        request->finishWithError(EngineError::message(EngineError::FrameNotDrawn));
        return;
    }

    std::shared_ptr<State> state = d;
    state->drawing.start([state, generation, request, buffer = std::move(buffer), drawing]() mutable {
        {
            std::lock_guard guard(state->lock);
            if (state->generation != generation) {
                request->finishCancelled();
                return;
            }
        }
        QString error;
        if (renderParts(state->renderer, drawing, buffer, &error))
            finishDrawn(*request, drawing, std::move(buffer));
        else
            request->finishWithError(error);
    });
}

void drawFilteringRequest(VideoCompositionFilterRequest& request, const RenderBoxPtr& box, QSize size) {
    if (!box) {
        request.finishWithError(EngineError::message(EngineError::FrameNotDrawn));
        return;
    }
    const RenderBox::Snapshot snap = box->snapshot();
    // A stretch the source does not reach (a clip longer than its movie) shows black in the device, as the
    // compositor form does.
    const Recording main = recordingOf(request.sourceImage(), 1, request.sourceDrawn(), size);
    const double t = request.compositionTime().seconds();
    box->setSource({main.picture, std::nullopt, t});
    FrameDrawing drawing = drawingOf(layeredOf(snap, t, size, main, std::nullopt), request.takesParts(), size);
    QImage buffer =
        drawing.still.isNull() ? videoOutputBuffer(size) : request.newPartBuffer(drawing.live.size());
    QString error;
    if (buffer.isNull() || !renderParts(&FrameCompositor::renderInto, drawing, buffer, &error)) {
        request.finishWithError(error.isEmpty() ? EngineError::message(EngineError::FrameNotDrawn) : error);
        return;
    }
    finishDrawn(request, drawing, std::move(buffer));
}

} // namespace brisma
