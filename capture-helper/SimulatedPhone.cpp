// A phone that is not there: a scrolling picture of 1179 x 2556 at 60 pictures per second with its frame
// number drawn in as a bar code, and a 440 Hz tone. Tests and demos record it like a real one.
#include "capture-helper/CaptureSource.h"
#include "capture-helper/FrameBarcode.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace brisma::capture {
namespace {

// Odd, so a chroma row holds (1179 + 1) / 2 = 590 samples; code that sizes or walks the chroma
// planes has to round up.
constexpr int width = 1179;
constexpr int height = 2556;
constexpr int rate = 60;
constexpr int clockScale = 48000; // one clock for pictures and sound: 800 ticks a picture, 1 a sample
constexpr int soundChunk = 1024;
// Even, so the edge between status bar and feed falls between two chroma rows: 280 luma rows are
// exactly 140 chroma rows.
constexpr int statusHeight = 280;
// Divides the height evenly, so the feed is back at its start after 2556 / 6 = 426 pictures, or
// 7.1 seconds.
constexpr int scrollPerPicture = 6;

// A 4:2:0 picture with tightly packed rows: luma row y starts at y * width and chroma row y at y *
// chromaWidth. makePicture indexes the planes that way, so padding added here would skew its
// copies.
struct Planes {
    std::vector<uint8_t> y, cb, cr;
    int height = 0;
};

// Converts a drawn image once, so that the picture thread only has to copy rows and never converts
// colours at 60 pictures per second.
Planes toPlanes(const QImage& image) {
    Planes planes;
    planes.height = image.height();
    const int chromaWidth = (image.width() + 1) / 2, chromaHeight = (image.height() + 1) / 2;
    planes.y.resize(size_t(image.width()) * image.height());
    planes.cb.resize(size_t(chromaWidth) * chromaHeight);
    planes.cr.resize(planes.cb.size());
    SwsContext* sws =
        sws_getContext(image.width(), image.height(), AV_PIX_FMT_BGRA, image.width(), image.height(),
                       AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    // Full-range RGB in (1), limited-range BT.709 out (0), with brightness, contrast and
    // saturation left neutral; 1 << 16 is 1.0 in 16.16 fixed point. makePicture labels its frames
    // with the same matrix and range, so the two must change together or players show wrong
    // colours.
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), 1, sws_getCoefficients(SWS_CS_ITU709),
                             0, 0, 1 << 16, 1 << 16);
    // On a little-endian machine Qt's 32-bit ARGB lies in memory as B, G, R, A, hence
    // AV_PIX_FMT_BGRA above. Premultiplied alpha makes no difference because both drawings start
    // from an opaque background.
    const uint8_t* src[1] = {image.constBits()};
    const int srcStride[1] = {int(image.bytesPerLine())};
    uint8_t* dst[3] = {planes.y.data(), planes.cb.data(), planes.cr.data()};
    const int dstStride[3] = {image.width(), chromaWidth, chromaWidth};
    sws_scale(sws, src, srcStride, 0, image.height(), dst, dstStride);
    sws_freeContext(sws);
    return planes;
}

// The status bar: dark, with a clock pill and a battery, like a phone's.
QImage drawStatusBar() {
    QImage image(width, statusHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(18, 18, 24));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRoundedRect(QRectF(80, 60, 150, 52), 26, 26);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 5));
    painter.drawRoundedRect(QRectF(width - 200, 64, 100, 44), 12, 12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(80, 220, 120));
    painter.drawRoundedRect(QRectF(width - 192, 72, 64, 28), 6, 6);
    painter.setBrush(QColor(0, 0, 0));
    painter.drawRoundedRect(QRectF(width / 2.0 - 190, 30, 380, 110), 55, 55);
    return image;
}

// Content that scrolls: a feed of coloured cards on a soft gradient, seamless over its height.
QImage drawContent() {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient ends in the colour it starts with, so no seam shows where the last row scrolls
    // into the first.
    QLinearGradient background(0, 0, 0, height);
    background.setColorAt(0, QColor(242, 244, 250));
    background.setColorAt(0.5, QColor(228, 234, 248));
    background.setColorAt(1, QColor(242, 244, 250));
    painter.fillRect(image.rect(), background);
    const QColor colours[] = {QColor(255, 94, 87),  QColor(255, 179, 64), QColor(72, 199, 142),
                              QColor(64, 156, 255), QColor(142, 96, 240), QColor(255, 105, 180)};
    const int cards = 6;
    // Each card gets 2556 / 6 = 426 rows. The card covers rows 30 to 396 of its slot and its
    // shadow reaches 406, so nothing is cut at the wrap-around.
    const double cardHeight = double(height) / cards;
    for (int i = 0; i < cards; ++i) {
        const QRectF card(60, i * cardHeight + 30, width - 120, cardHeight - 60);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 28));
        painter.drawRoundedRect(card.translated(0, 10), 48, 48);
        QLinearGradient fill(card.topLeft(), card.bottomRight());
        // Indexed by card, so raising the number of cards needs as many colours.
        fill.setColorAt(0, colours[i].lighter(115));
        fill.setColorAt(1, colours[i].darker(110));
        painter.setBrush(fill);
        painter.drawRoundedRect(card, 48, 48);
        painter.setBrush(QColor(255, 255, 255, 210));
        painter.drawEllipse(QRectF(card.left() + 50, card.top() + 50, 120, 120));
        for (int line = 0; line < 3; ++line) {
            // Each line is a quarter of the full length shorter than the one before: 759, about
            // 569 and about 380 pixels on a card 1059 wide.
            const double lineWidth = (card.width() - 300) * (1.0 - 0.25 * line);
            painter.drawRoundedRect(QRectF(card.left() + 210, card.top() + 62 + line * 44, lineWidth, 22), 11,
                                    11);
        }
        painter.setBrush(QColor(255, 255, 255, 90));
        painter.drawRoundedRect(
            QRectF(card.left() + 50, card.top() + 220, card.width() - 100, card.height() - 270), 32, 32);
    }
    return image;
}

class SimulatedPhone final : public CaptureSource {
public:
    SimulatedPhone() : status_(toPlanes(drawStatusBar())), content_(toPlanes(drawContent())) {
        // Rows are padded to multiples of 64 bytes: 1179 becomes 1216 and 590 becomes 640. One
        // buffer holds all three planes, 1216 * 2556 + 2 * 640 * 1278 = 4743936 bytes.
        lumaStride_ = FFALIGN(width, 64);
        chromaStride_ = FFALIGN((width + 1) / 2, 64);
        frameSize_ = size_t(lumaStride_) * height + 2 * size_t(chromaStride_) * ((height + 1) / 2);
        // Pictures reuse buffers from this pool, so a new one is allocated only when all earlier
        // ones are still held by consumers.
        pool_ = av_buffer_pool_init(frameSize_, nullptr);
    }
    ~SimulatedPhone() override {
        // The picture thread takes buffers from the pool, so it has to be joined first.
        // Uninitialising the pool does not invalidate pictures still held elsewhere: its memory
        // goes when the last buffer comes back.
        stop();
        av_buffer_pool_uninit(&pool_);
    }

    bool hasSound() const override { return true; }

    void start(Handler pictures, Handler sound) override {
        // Ends an earlier run first; assigning to a std::thread that is still joinable would
        // terminate the program.
        stop();
        running_ = true;
        // Both threads count from this one instant, which keeps the tone and the pictures on a
        // common time line.
        const auto origin = std::chrono::steady_clock::now();
        pictureThread_ =
            std::thread([this, origin, pictures = std::move(pictures)] { runPictures(origin, pictures); });
        soundThread_ = std::thread([this, origin, sound = std::move(sound)] { runSound(origin, sound); });
    }

    void stop() override {
        // Each thread notices the flag when its current sleep ends, normally within one picture
        // (about 17 ms) or one sound chunk (about 21 ms). After the joins no handler is called any
        // more, so stop must not be called from inside a handler.
        running_ = false;
        if (pictureThread_.joinable()) pictureThread_.join();
        if (soundThread_.joinable()) soundThread_.join();
    }

private:
    using Clock = std::chrono::steady_clock;

    // Computed from the origin each time, so rounding down to microseconds never adds up: 800
    // ticks give 16666 µs, and 48000 ticks give exactly one second.
    static Clock::time_point at(Clock::time_point origin, int64_t ticks) {
        return origin + std::chrono::microseconds(ticks * 1000000 / clockScale);
    }

    AVFrame* makePicture(uint32_t number, int64_t capturedMs) {
        AVFrame* frame = av_frame_alloc();
        frame->buf[0] = av_buffer_pool_get(pool_);
        uint8_t* base = frame->buf[0]->data;
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        frame->linesize[0] = lumaStride_;
        frame->linesize[1] = frame->linesize[2] = chromaStride_;
        frame->data[0] = base;
        // The chroma planes follow the luma plane in the same buffer, in the order and sizes that
        // frameSize_ was summed from.
        frame->data[1] = base + size_t(lumaStride_) * height;
        frame->data[2] = frame->data[1] + size_t(chromaStride_) * ((height + 1) / 2);
        frame->color_primaries = AVCOL_PRI_BT709;
        frame->color_trc = AVCOL_TRC_BT709;
        frame->colorspace = AVCOL_SPC_BT709;
        frame->color_range = AVCOL_RANGE_MPEG;

        // Kept even because one chroma row serves two luma rows; an odd offset would pair colours
        // with the wrong brightness rows. Picture 500 gives 3000 % 2556 = 444.
        const int offset = int((int64_t(number) * scrollPerPicture) % height) & ~1;
        const int chromaWidth = (width + 1) / 2;
        for (int y = 0; y < height; ++y) {
            // The status bar stays put while the feed moves beneath it and wraps. With offset 444,
            // row 280 shows feed row 444, and row 2392 shows feed row 0.
            const uint8_t* source = y < statusHeight
                                        ? &status_.y[size_t(y) * width]
                                        : &content_.y[size_t((y - statusHeight + offset) % height) * width];
            std::memcpy(frame->data[0] + ptrdiff_t(y) * lumaStride_, source, width);
        }
        for (int y = 0; y < (height + 1) / 2; ++y) {
            // Works from the luma row this chroma row belongs to, so both planes switch from
            // status bar to feed at the same place. With offset 444, chroma row 140 stands for
            // luma row 280 and takes feed chroma row 222.
            const int row = 2 * y;
            const size_t sourceRow =
                row < statusHeight ? size_t(y) : size_t(((row - statusHeight + offset) % height) / 2);
            const std::vector<uint8_t>& cb = row < statusHeight ? status_.cb : content_.cb;
            const std::vector<uint8_t>& cr = row < statusHeight ? status_.cr : content_.cr;
            std::memcpy(frame->data[1] + ptrdiff_t(y) * chromaStride_, &cb[sourceRow * chromaWidth],
                        chromaWidth);
            std::memcpy(frame->data[2] + ptrdiff_t(y) * chromaStride_, &cr[sourceRow * chromaWidth],
                        chromaWidth);
        }
        // Drawn after the rows are copied, which would otherwise overwrite it.
        FrameBarcode::draw(frame->data[0], lumaStride_, frame->data[1], frame->data[2], chromaStride_,
                           width, number, 0);
        // Only the low 32 bits of the milliseconds fit, so the value wraps after about 49.7 days
        // of the steady clock; compare it modulo 2^32.
        FrameBarcode::draw(frame->data[0], lumaStride_, frame->data[1], frame->data[2], chromaStride_,
                           width, uint32_t(capturedMs), 1);
        return frame;
    }

    void runPictures(Clock::time_point origin, const Handler& pictures) {
        const int64_t period = clockScale / rate;
        for (uint32_t number = 0; running_; ++number) {
            // Time follows from the picture number rather than from the previous wake-up, so
            // delays do not accumulate. After a slow handler the sleeps return at once until the
            // thread has caught up, and no number is skipped. Picture 90 is due at 72000 ticks,
            // 1.5 seconds.
            const int64_t ticks = int64_t(number) * period;
            std::this_thread::sleep_until(at(origin, ticks));
            // stop may have been called during the sleep; this keeps a last picture from going
            // out.
            if (!running_) break;
            // The capture time goes into the picture too, so that a reader can tell how late it arrives.
            const int64_t capturedMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(at(origin, ticks).time_since_epoch())
                    .count();
            AVFrame* frame = makePicture(number, capturedMs);
            frame->pts = ticks;
            pictures(adoptFrame(frame), MediaTime{ticks, clockScale});
        }
    }

    void runSound(Clock::time_point origin, const Handler& sound) {
        double phase = 0;
        const double step = 2 * M_PI * 440.0 / 48000.0;
        for (int64_t chunk = 0; running_; ++chunk) {
            const int64_t ticks = chunk * soundChunk;
            // A chunk is delivered once its last sample has been "heard".
            std::this_thread::sleep_until(at(origin, ticks + soundChunk));
            if (!running_) break;
            AVFrame* frame = av_frame_alloc();
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = 48000;
            av_channel_layout_default(&frame->ch_layout, 2);
            frame->nb_samples = soundChunk;
            if (av_frame_get_buffer(frame, 0) < 0) {
                av_frame_free(&frame);
                // The chunk number still advances, so a failed allocation leaves a gap of 1024
                // samples in the time stamps and later sound stays in step with the pictures.
                continue;
            }
            auto* left = reinterpret_cast<float*>(frame->data[0]);
            auto* right = reinterpret_cast<float*>(frame->data[1]);
            for (int i = 0; i < soundChunk; ++i) {
                // Planar float: each channel has its own array, and both carry the same tone at a
                // quarter of full scale.
                left[i] = right[i] = float(0.25 * std::sin(phase));
                phase += step;
            }
            // The phase carries over between chunks, so the tone has no clicks at their borders;
            // taking off whole turns keeps it small and precise however long it runs.
            phase = std::fmod(phase, 2 * M_PI);
            frame->pts = ticks;
            sound(adoptFrame(frame), MediaTime{ticks, clockScale});
        }
    }

    Planes status_, content_;
    int lumaStride_ = 0, chromaStride_ = 0;
    size_t frameSize_ = 0;
    AVBufferPool* pool_ = nullptr;
    // Written by the thread that calls start or stop, read by both capture threads.
    std::atomic<bool> running_{false};
    std::thread pictureThread_, soundThread_;
};

} // namespace

std::unique_ptr<CaptureSource> openSimulatedPhone() {
    return std::make_unique<SimulatedPhone>();
}

} // namespace brisma::capture
