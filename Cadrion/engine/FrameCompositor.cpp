#include "Cadrion/engine/FrameCompositor.h"

#include "Cadrion/engine/Composer.h"
#include "Cadrion/engine/FrameInstruction.h"
#include "Cadrion/media/VideoOutputBuffer.h"

#include <QThreadPool>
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

// What a frame's worker draws: the whole canvas, or only the live rectangle when the reader takes the
// frame as a part over its still layer.
struct FrameDrawing {
    Picture recipe;
    QImage still; // null: the whole canvas
    QRect live;   // top-left canvas pixels
    QSize canvas;

    QRect region() const {
        return {live.x(), canvas.height() - live.bottom() - 1, live.width(), live.height()};
    }
};

FrameDrawing drawingOf(Composer::LayeredFrame layered, bool takesParts, QSize canvas) {
    if (!takesParts || layered.still.size() != canvas)
        return {std::move(layered.frame), {}, QRect(QPoint(0, 0), canvas), canvas};
    return {std::move(layered.frame), std::move(layered.still), layered.live, canvas};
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

    const QImage mainFrame = request->sourceFrame(instruction->main);
    const Picture main =
        mainFrame.isNull() ? blackPlaceholder() : pictureOf(mainFrame, instruction->mainOrientation);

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
    instruction->box->setSource({main, cover, t});

    // The recipe is cheap once the caches are warm; the pixels are the costly part and go to the workers.
    FrameDrawing drawing = drawingOf(
        Composer::shared().compositeLayered(snap.project, t, instruction->size, main, cover, snap.move),
        request->takesParts(), request->renderSize());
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
        if (state->renderer(drawing.recipe, drawing.region(), buffer, &error))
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
    const Picture main = request.sourceImage().isNull() ? FrameCompositor::blackPlaceholder()
                                                        : Picture::fromImage(request.sourceImage());
    const double t = request.compositionTime().seconds();
    box->setSource({main, std::nullopt, t});
    FrameDrawing drawing =
        drawingOf(Composer::shared().compositeLayered(snap.project, t, size, main, std::nullopt, snap.move),
                  request.takesParts(), size);
    QImage buffer =
        drawing.still.isNull() ? videoOutputBuffer(size) : request.newPartBuffer(drawing.live.size());
    QString error;
    if (buffer.isNull() || !FrameCompositor::renderInto(drawing.recipe, drawing.region(), buffer, &error)) {
        request.finishWithError(error.isEmpty() ? EngineError::message(EngineError::FrameNotDrawn) : error);
        return;
    }
    finishDrawn(request, drawing, std::move(buffer));
}

} // namespace brisma
