#include "Cadrion/media/FrameConverter.h"

#include "Cadrion/media/AvSupport.h"
#include "Cadrion/media/FrameConverterKernels.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace brisma {

namespace {

int threadCount(int requested) {
    if (requested > 0) return requested;
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

AVPixelFormat unJpeg(AVPixelFormat f, bool* full) {
    switch (f) {
    case AV_PIX_FMT_YUVJ420P:
        *full = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        *full = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        *full = true;
        return AV_PIX_FMT_YUV444P;
    default:
        return f;
    }
}

// The swscale coefficient table for a matrix code point; unspecified follows the usual rule of thumb
// (HD and larger is BT.709, smaller is BT.601).
int swsMatrix(int matrix, int height) {
    switch (matrix) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// A frame whose planes are the QImage's pixels, for swscale to write into.
struct ImageFrame {
    AVFrame* frame = av_frame_alloc();
    ImageFrame(QImage& image, AVPixelFormat format) {
        frame->format = format;
        frame->width = image.width();
        frame->height = image.height();
        frame->data[0] = image.bits();
        frame->linesize[0] = int(image.bytesPerLine());
        // swscale allocates a frame without buffers; this one owns none but says it has one.
        frame->buf[0] = av_buffer_create(
            image.bits(), int(image.sizeInBytes()), [](void*, uint8_t*) {}, nullptr, 0);
    }
    ~ImageFrame() { av_frame_free(&frame); }
};

// Under a Reuse, freed pictures are kept for the next ones of their size: a frame-sized block fresh from
// the system costs a page fault per page and a shootdown when it goes back, on every frame of a movie.
// The spares are bounded by bytes: a 4K source or two, or the few frames of an export's pipeline at 1080p.
constexpr size_t kSpareBytes = 64u << 20;

struct PaddedBlocks {
    std::mutex mutex;
    std::unordered_map<const void*, size_t> live; // block and its size
    std::deque<std::pair<void*, size_t>> spare;   // oldest first
    size_t spareBytes = 0;
    int reusers = 0;
};

PaddedBlocks& paddedBlocks() {
    static PaddedBlocks* blocks = new PaddedBlocks; // never destroyed: pictures may outlive static teardown
    return *blocks;
}

void* takePadded(size_t bytes) {
    PaddedBlocks& b = paddedBlocks();
    {
        std::lock_guard lock(b.mutex);
        for (auto it = b.spare.rbegin(); it != b.spare.rend(); ++it)
            if (it->second == bytes) {
                void* memory = it->first;
                b.spareBytes -= bytes;
                b.spare.erase(std::next(it).base());
                b.live.emplace(memory, bytes);
                return memory;
            }
    }
    void* memory = std::aligned_alloc(64, bytes);
    if (!memory) return nullptr;
    std::lock_guard lock(b.mutex);
    b.live.emplace(memory, bytes);
    return memory;
}

void freePadded(void* memory) {
    PaddedBlocks& b = paddedBlocks();
    std::vector<void*> dropped;
    {
        std::lock_guard lock(b.mutex);
        const auto it = b.live.find(memory);
        const size_t bytes = it == b.live.end() ? 0 : it->second;
        if (it != b.live.end()) b.live.erase(it);
        if (b.reusers > 0 && bytes > 0 && bytes <= kSpareBytes) {
            b.spare.emplace_back(memory, bytes);
            b.spareBytes += bytes;
        } else {
            dropped.push_back(memory);
        }
        while (b.spareBytes > kSpareBytes) {
            dropped.push_back(b.spare.front().first);
            b.spareBytes -= b.spare.front().second;
            b.spare.pop_front();
        }
    }
    for (void* d : dropped)
        std::free(d);
}

} // namespace

QImage PaddedImage::make(QSize size) {
    if (size.isEmpty()) return {};
    const qsizetype stride = (qsizetype(size.width()) * 4 + 64 + 63) & ~qsizetype(63);
    const size_t bytes = size_t(stride) * size_t(size.height()) + 256;
    void* memory = takePadded((bytes + 63) & ~size_t(63));
    if (!memory) return {};
    return QImage(static_cast<uchar*>(memory), size.width(), size.height(), stride,
                  QImage::Format_RGBA8888_Premultiplied, freePadded, memory);
}

PaddedImage::Reuse::Reuse() {
    PaddedBlocks& b = paddedBlocks();
    std::lock_guard lock(b.mutex);
    ++b.reusers;
}

PaddedImage::Reuse::~Reuse() {
    PaddedBlocks& b = paddedBlocks();
    std::deque<std::pair<void*, size_t>> spare;
    {
        std::lock_guard lock(b.mutex);
        if (--b.reusers > 0) return;
        spare.swap(b.spare);
        b.spareBytes = 0;
    }
    for (const auto& [memory, bytes] : spare)
        std::free(memory);
}

bool PaddedImage::isPadded(const QImage& image) {
    PaddedBlocks& b = paddedBlocks();
    std::lock_guard lock(b.mutex);
    return b.live.count(image.constBits()) > 0;
}

FrameConverter::FrameConverter(const VideoColor& declared, QSize outputSize, const QTransform& transform,
                               int threads)
    : declared_(declared), size_(outputSize), transform_(transform), threads_(threadCount(threads)) {}

FrameConverter::~FrameConverter() {
    sws_freeContext(sws_);
    avfilter_graph_free(&graph_);
    av_frame_free(&mapped_);
}

FrameConverter::SourceColour FrameConverter::colourOf(const AVFrame* frame) const {
    SourceColour c;
    c.full = frame->color_range == AVCOL_RANGE_JPEG ||
             (frame->color_range == AVCOL_RANGE_UNSPECIFIED && declared_.fullRange);
    c.format = unJpeg(AVPixelFormat(frame->format), &c.full);
    const int matrixCode = frame->colorspace != AVCOL_SPC_UNSPECIFIED ? frame->colorspace : declared_.matrix;
    c.matrix = swsMatrix(matrixCode, frame->height);
    return c;
}

namespace {

// The planes of an 8-bit planar YUV frame (its format with the J formats as their plain twins); false for
// any other format.
bool planesOf(const AVFrame* frame, AVPixelFormat format, kernels::YuvPlanes& planes) {
    switch (format) {
    case AV_PIX_FMT_YUV420P:
        planes.chromaShiftX = planes.chromaShiftY = 1;
        break;
    case AV_PIX_FMT_YUV422P:
        planes.chromaShiftX = 1;
        break;
    case AV_PIX_FMT_YUV444P:
        break;
    default:
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        planes.data[i] = frame->data[i];
        planes.stride[i] = frame->linesize[i];
    }
    planes.width = frame->width;
    planes.height = frame->height;
    return true;
}

} // namespace

bool FrameConverter::convertDirectly(const AVFrame* frame, QImage& image) const {
    if (frame->width != size_.width() || frame->height != size_.height()) return false;
    const SourceColour colour = colourOf(frame);
    kernels::YuvPlanes planes;
    if (!planesOf(frame, colour.format, planes)) return false;
    return kernels::yuvToRgba(planes, kernels::YuvMatrix::ofSwsCode(colour.matrix, colour.full), image.bits(),
                              image.bytesPerLine(), std::min(threads_, 8));
}

QImage FrameConverter::convertDrawn(const AVFrame* frame, const DrawnSource& drawn) const {
    if (!frame || !drawn.isValid() || !transform_.isIdentity() || frame->width != drawn.sourceSize.width() ||
        frame->height != drawn.sourceSize.height() || isHdr(frame))
        return {};
    const SourceColour colour = colourOf(frame);
    kernels::YuvPlanes planes;
    if (!planesOf(frame, colour.format, planes)) return {};
    QImage image = PaddedImage::make(drawn.rect.size());
    if (image.isNull() ||
        !kernels::yuvToRgbaResampled(planes, kernels::YuvMatrix::ofSwsCode(colour.matrix, colour.full),
                                     drawn.columns, drawn.rows, image.bits(), image.bytesPerLine(),
                                     std::min(threads_, 8)))
        return {};
    return image;
}

bool FrameConverter::ensureScaler(const AVFrame* frame) {
    const SourceColour colour = colourOf(frame);
    const AVPixelFormat format = colour.format;
    const int matrix = colour.matrix;
    const bool full = colour.full;
    if (sws_ && swsWidth_ == frame->width && swsHeight_ == frame->height && swsFormat_ == format &&
        swsMatrix_ == matrix && swsFull_ == int(full))
        return true;
    sws_freeContext(sws_);
    sws_ = sws_alloc_context();
    if (!sws_) return false;
    // Bilinear when scaling down is as sharp as bicubic here and cheaper; exact size converts without
    // resampling at all.
    const bool scaling = frame->width != size_.width() || frame->height != size_.height();
    av_opt_set_int(sws_, "srcw", frame->width, 0);
    av_opt_set_int(sws_, "srch", frame->height, 0);
    av_opt_set_int(sws_, "src_format", format, 0);
    av_opt_set_int(sws_, "dstw", size_.width(), 0);
    av_opt_set_int(sws_, "dsth", size_.height(), 0);
    av_opt_set_int(sws_, "dst_format", AV_PIX_FMT_RGBA, 0);
    // No accurate rounding at the exact size: it would turn off swscale's SIMD YUV-to-RGB path, which is
    // within one level of the exact result and several times faster.
    av_opt_set_int(sws_, "sws_flags",
                   scaling ? SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT : SWS_POINT, 0);
    av_opt_set_int(sws_, "threads", threads_, 0);
    if (sws_init_context(sws_, nullptr, nullptr) < 0) {
        sws_freeContext(sws_);
        sws_ = nullptr;
        return false;
    }
    sws_setColorspaceDetails(sws_, sws_getCoefficients(matrix), full ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    swsWidth_ = frame->width;
    swsHeight_ = frame->height;
    swsFormat_ = format;
    swsMatrix_ = matrix;
    swsFull_ = int(full);
    return true;
}

namespace {

// HDR reference white (ITU-R BT.2408): graphics white and SDR content carried in HLG or PQ sit here.
constexpr double kReferenceWhiteNits = 203;
// Linear light below this fraction of reference white passes unchanged; above it a Möbius curve rolls
// the highlights off so that the brightest the movie holds lands on white. Reference white itself ends at
// about 99 % of the 8-bit code range (252 of 255).
constexpr double kToneKnee = 0.95;

// The brightest the movie holds, in nits: its content light level or mastering display when it carries
// them (PQ), else what HLG and most PQ phone recordings are graded for.
double peakNits(const AVFrame* frame, bool pq) {
    double nits = 1000;
    if (pq) {
        if (const AVFrameSideData* side = av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)) {
            const auto* light = reinterpret_cast<const AVContentLightMetadata*>(side->data);
            if (light->MaxCLL > 0) nits = light->MaxCLL;
        } else if (const AVFrameSideData* mastering =
                       av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
            const auto* display = reinterpret_cast<const AVMasteringDisplayMetadata*>(mastering->data);
            if (display->has_luminance && av_q2d(display->max_luminance) > 0)
                nits = av_q2d(display->max_luminance);
        }
    }
    return std::clamp(nits, 1.1 * kReferenceWhiteNits, 10000.0);
}

} // namespace

bool FrameConverter::ensureToneMapper(const AVFrame* frame) {
    const bool pq = frame->color_trc == AVCOL_TRC_SMPTE2084 ||
                    (frame->color_trc == AVCOL_TRC_UNSPECIFIED && declared_.isPQ());
    const double peak = peakNits(frame, pq) / kReferenceWhiteNits;
    if (graph_ && graphWidth_ == frame->width && graphHeight_ == frame->height &&
        graphFormat_ == frame->format && graphPeak_ == peak)
        return true;
    avfilter_graph_free(&graph_);
    source_ = sink_ = nullptr;
    graph_ = avfilter_graph_alloc();
    if (!graph_) return false;
    graph_->nb_threads = threads_;
    const char* matrix = frame->colorspace == AVCOL_SPC_BT2020_CL ? "2020_cl" : "2020_ncl";
    const bool full = frame->color_range == AVCOL_RANGE_JPEG;
    const QString args = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=1/90000:pixel_aspect=1/1")
                             .arg(frame->width)
                             .arg(frame->height)
                             .arg(frame->format);
    // Scaled to the output size first, so the float work is done on no more pixels than are shown; then
    // linear light with reference white at 1.0, BT.2020 to BT.709 primaries, the highlight roll-off on
    // the brightest component (hues kept, no desaturation), and BT.709-coded RGB, which is how an SDR
    // movie's pixels are shown.
    const QString chain =
        QStringLiteral("zscale=w=%1:h=%2:f=bicubic:tin=%3:pin=2020:min=%4:rin=%5:t=linear:npl=%6,"
                       "format=gbrpf32le,zscale=p=709,tonemap=tonemap=mobius:param=%7:desat=0:peak=%8,"
                       "zscale=t=709:r=full,format=gbrp")
            .arg(size_.width())
            .arg(size_.height())
            .arg(pq ? "smpte2084" : "arib-std-b67", matrix, full ? "full" : "limited")
            .arg(kReferenceWhiteNits)
            .arg(kToneKnee)
            .arg(peak, 0, 'f', 4);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    bool ok = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                           args.toUtf8().constData(), nullptr, graph_) >= 0 &&
              avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                           nullptr, graph_) >= 0;
    if (ok) {
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        ok = avfilter_graph_parse_ptr(graph_, chain.toUtf8().constData(), &inputs, &outputs, nullptr) >= 0 &&
             avfilter_graph_config(graph_, nullptr) >= 0;
    }
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (!ok) {
        avfilter_graph_free(&graph_);
        return false;
    }
    graphWidth_ = frame->width;
    graphHeight_ = frame->height;
    graphFormat_ = frame->format;
    graphPeak_ = peak;
    return true;
}

const AVFrame* FrameConverter::toneMap(const AVFrame* frame) {
    if (toneMapFailed_ || !ensureToneMapper(frame)) {
        // Without zscale the picture is shown as if it were SDR: too dark and flat, but never wrong in size
        // or time, and never a failure.
        toneMapFailed_ = true;
        return frame;
    }
    AVFrame* input = av_frame_clone(frame);
    if (!input) return frame;
    if (input->color_trc == AVCOL_TRC_UNSPECIFIED)
        input->color_trc = declared_.isPQ() ? AVCOL_TRC_SMPTE2084 : AVCOL_TRC_ARIB_STD_B67;
    if (av_buffersrc_add_frame_flags(source_, input, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
        av_frame_free(&input);
        return frame;
    }
    av_frame_free(&input);
    if (!mapped_) mapped_ = av_frame_alloc();
    av_frame_unref(mapped_);
    if (av_buffersink_get_frame(sink_, mapped_) < 0) return frame;
    return mapped_;
}

bool FrameConverter::isHdr(const AVFrame* frame) const {
    return frame->color_trc == AVCOL_TRC_SMPTE2084 || frame->color_trc == AVCOL_TRC_ARIB_STD_B67 ||
           (frame->color_trc == AVCOL_TRC_UNSPECIFIED && declared_.isHDR());
}

QImage FrameConverter::convert(const AVFrame* frame) {
    if (!frame || frame->width <= 0 || frame->height <= 0 || size_.isEmpty()) return {};
    const bool hdr = isHdr(frame);
    const AVFrame* source = hdr ? toneMap(frame) : frame;
    QImage image = PaddedImage::make(size_);
    if (image.isNull()) return {};
    // 8-bit YUV at its own size needs no resampling: our own conversion is several times faster than
    // swscale's general path (4:4:4 has no SIMD one there).
    if (!hdr && convertDirectly(frame, image)) {
        if (!transform_.isIdentity()) image = image.transformed(transform_, Qt::FastTransformation);
        return image;
    }
    if (!ensureScaler(source)) return {};
    ImageFrame target(image, AV_PIX_FMT_RGBA);
    if (sws_scale_frame(sws_, target.frame, source) < 0) return {};
    if (!transform_.isIdentity()) image = image.transformed(transform_, Qt::FastTransformation);
    return image;
}

EncoderFrameConverter::EncoderFrameConverter(QSize size, AVPixelFormat format, int threads)
    : size_(size), threads_(std::max(1, std::min(threadCount(threads), 8))),
      supported_(format == AV_PIX_FMT_YUV420P) {}

EncoderFrameConverter::~EncoderFrameConverter() = default;

bool EncoderFrameConverter::fits(const QImage& image, const AVFrame* frame) const {
    return supported_ && image.size() == size_ && size_.width() % 2 == 0 && size_.height() % 2 == 0 &&
           frame->width == size_.width() && frame->height == size_.height() &&
           frame->format == AV_PIX_FMT_YUV420P;
}

namespace {

QImage asRgba(const QImage& source) {
    const bool rgba = source.format() == QImage::Format_RGBA8888_Premultiplied ||
                      source.format() == QImage::Format_RGBA8888 ||
                      source.format() == QImage::Format_RGBX8888;
    return rgba ? source : source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

// Copies the planes of `from` into `to` except inside `hole` (luma pixels, even-aligned).
void copyAround(const AVFrame* from, AVFrame* to, const QRect& hole) {
    for (int i = 0; i < 3; ++i) {
        const int shift = i == 0 ? 0 : 1;
        const int width = from->width >> shift, height = from->height >> shift;
        const int left = hole.x() >> shift, right = (hole.x() + hole.width()) >> shift;
        const int top = hole.y() >> shift, bottom = (hole.y() + hole.height()) >> shift;
        for (int y = 0; y < height; ++y) {
            const uint8_t* s = from->data[i] + qsizetype(y) * from->linesize[i];
            uint8_t* d = to->data[i] + qsizetype(y) * to->linesize[i];
            if (y < top || y >= bottom) {
                std::memcpy(d, s, size_t(width));
                continue;
            }
            std::memcpy(d, s, size_t(left));
            std::memcpy(d + right, s + right, size_t(width - right));
        }
    }
}

} // namespace

bool EncoderFrameConverter::convert(const QImage& source, AVFrame* frame) {
    if (!fits(source, frame)) return false;
    const QImage image = asRgba(source);
    kernels::rgbaToYuv420(image.constBits(), image.bytesPerLine(), size_.width(), size_.height(), frame->data,
                          frame->linesize, threads_);
    return true;
}

bool EncoderFrameConverter::keepStill(const QImage& still) {
    if (stillFrame_ && still.cacheKey() == still_.cacheKey()) return true;
    still_ = QImage();
    if (!stillFrame_) {
        stillFrame_ = av::makeFrame();
        if (!stillFrame_) return false;
        stillFrame_->format = AV_PIX_FMT_YUV420P;
        stillFrame_->width = size_.width();
        stillFrame_->height = size_.height();
        if (av_frame_get_buffer(stillFrame_.get(), 64) < 0) {
            stillFrame_.reset();
            return false;
        }
    }
    if (!convert(still, stillFrame_.get())) return false;
    still_ = still;
    return true;
}

bool EncoderFrameConverter::convertOver(const QImage& still, const QImage& part, QPoint at, AVFrame* frame) {
    const QRect place(at, part.size());
    if (!fits(still, frame) || part.isNull() || !onWholeChromaBlocks(place) || !QRect(QPoint(0, 0), size_).contains(place) ||
        !keepStill(still))
        return false;
    copyAround(stillFrame_.get(), frame, place);
    const QImage image = asRgba(part);
    uint8_t* const planes[3] = {frame->data[0] + qsizetype(at.y()) * frame->linesize[0] + at.x(),
                                frame->data[1] + qsizetype(at.y() / 2) * frame->linesize[1] + at.x() / 2,
                                frame->data[2] + qsizetype(at.y() / 2) * frame->linesize[2] + at.x() / 2};
    kernels::rgbaToYuv420(image.constBits(), image.bytesPerLine(), part.width(), part.height(), planes,
                          frame->linesize, threads_);
    return true;
}

} // namespace brisma
