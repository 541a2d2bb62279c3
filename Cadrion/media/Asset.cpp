/*
 * Probes a movie file and turns each usable video or sound stream into an AssetTrack whose times
 * count from zero. load() opens the file through av::openInput, takes the container's start time
 * as the origin and fills the tracks in stream order, with the helpers above it working out
 * orientation, frame rate and bit depth. The format context is closed when load() returns and
 * nothing changes the Asset afterwards, so the lookups at the end only read it.
 */
#include "Cadrion/media/Asset.h"

#include "Cadrion/media/AvSupport.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>

namespace brisma {

namespace {

// The display matrix (or the older "rotate" tag) as a transform that maps the coded picture upright, with
// its image starting at the origin. Quarter turns and mirrors are snapped exactly: 16.16 fixed point would
// otherwise leave 0.99998 in the matrix and blur every frame drawn through it.
QTransform transformFor(const AVStream* stream, QSize size) {
    QTransform t;
    size_t sideSize = 0;
    const uint8_t* side = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &sideSize);
    if (side && sideSize >= 9 * sizeof(int32_t)) {
        const auto* m = reinterpret_cast<const int32_t*>(side);
        // The matrix is the container's, rows {a b u} {c d v} {x y w}: p' = a·p + c·q + x, q' = b·p + d·q +
        // y.
        double a = m[0] / 65536.0, b = m[1] / 65536.0, c = m[3] / 65536.0, d = m[4] / 65536.0;
        const double det = a * d - b * c;
        if (std::abs(det) < 1e-6) return QTransform();
        // Divides out a uniform scale so that only rotation and mirroring remain: a = d = 2 gives
        // a determinant of 4, s = 2 and so the identity. A determinant near zero has no direction
        // to recover, hence the early return.
        const double s = std::sqrt(std::abs(det));
        a /= s, b /= s, c /= s, d /= s;
        auto snap = [](double v) {
            const double r = std::round(v);
            return std::abs(v - r) < 1e-3 ? r : v;
        };
        t = QTransform(snap(a), snap(b), snap(c), snap(d), 0, 0);
    } else if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0)) {
        bool ok = false;
        const double degrees = QString::fromUtf8(tag->value).toDouble(&ok);
        if (!ok) return QTransform();
        // The mask folds negative and large angles into 0…3 too: -90 gives -1 & 3 = 3, and 450
        // gives 5 & 3 = 1.
        const int quarter = int(std::lround(degrees / 90.0)) & 3;
        static const int table[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
        if (std::abs(degrees - 90.0 * std::round(degrees / 90.0)) < 1e-6)
            t = QTransform(table[quarter][0], table[quarter][1], table[quarter][2], table[quarter][3], 0, 0);
        else
            t.rotate(degrees); // clockwise on a y-down picture, as the tag means
    }
    // A turn about the origin moves the picture off it, so the mapped corner is brought back. For
    // 1920×1080 turned by one quarter, x' = -y runs from -1080 to 0, and the shift is 1080 to the
    // right.
    const QRectF mapped = t.mapRect(QRectF(0, 0, size.width(), size.height()));
    t.setMatrix(t.m11(), t.m12(), 0, t.m21(), t.m22(), 0, -mapped.left(), -mapped.top(), 1);
    return t;
}

double frameRateOf(const AVStream* stream) {
    for (AVRational r : {stream->avg_frame_rate, stream->r_frame_rate}) {
        if (r.num > 0 && r.den > 0) {
            const double fps = av_q2d(r);
            if (fps > 0 && fps < 1000) return fps;
        }
    }
    return 0;
}

int bitDepthOf(int format) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(format));
    return desc ? desc->comp[0].depth : 8;
}

} // namespace

QSize AssetTrack::displaySize() const {
    if (naturalSize.isEmpty()) return naturalSize;
    return preferredTransform.mapRect(QRectF(QPointF(0, 0), QSizeF(naturalSize))).size().toSize();
}

int AssetTrack::quarterTurns() const {
    // The angle at which the transform carries the x axis, clockwise on a y-down picture.
    const double degrees = std::atan2(preferredTransform.m12(), preferredTransform.m11()) * 180.0 / M_PI;
    // atan2 gives -90 for three quarter turns, and -1 & 3 = 3. A left-right mirror reads as 2, so
    // callers need isMirrored() to tell it from a half turn.
    return int(std::lround(degrees / 90.0)) & 3;
}

bool AssetTrack::isMirrored() const {
    return preferredTransform.determinant() < 0;
}

AssetPtr Asset::load(const QString& path, QString* error) {
    auto format = av::openInput(path, error);
    if (!format) return nullptr;

    std::shared_ptr<Asset> asset(new Asset);
    asset->path_ = QFileInfo(path).absoluteFilePath();
    AVFormatContext* fmt = format.get();
    const double origin = fmt->start_time != AV_NOPTS_VALUE ? fmt->start_time / double(AV_TIME_BASE) : 0.0;
    asset->startOffset_ = origin;
    const MediaTime originTime = MediaTime::fromSeconds(origin, 90000);

    MediaTime longest = MediaTime::zero();
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        const AVStream* st = fmt->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) continue; // cover art is not a video track
        AssetTrack track;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (par->width <= 0 || par->height <= 0) continue;
            track.mediaType = MediaType::Video;
            int width = par->width;
            const AVRational sar =
                st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : par->sample_aspect_ratio;
            // Converts the width to square pixels and keeps the height: 1440×1080 at 4:3 becomes
            // 1920×1080. This must come before transformFor, which places the turned picture by
            // this size.
            if (sar.num > 0 && sar.den > 0 && sar.num != sar.den)
                width = int(std::lround(width * av_q2d(sar)));
            track.naturalSize = QSize(width, par->height);
            track.preferredTransform = transformFor(st, track.naturalSize);
            track.nominalFrameRate = frameRateOf(st);
            track.color.primaries = par->color_primaries;
            track.color.transfer = par->color_trc;
            track.color.matrix = par->color_space;
            // The YUVJ formats mean full range by themselves, even in a file that does not tag the
            // range.
            track.color.fullRange = par->color_range == AVCOL_RANGE_JPEG ||
                                    par->format == AV_PIX_FMT_YUVJ420P ||
                                    par->format == AV_PIX_FMT_YUVJ422P || par->format == AV_PIX_FMT_YUVJ444P;
            track.color.bitDepth =
                par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample : bitDepthOf(par->format);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0) continue;
            track.mediaType = MediaType::Audio;
            track.sampleRate = par->sample_rate;
            track.channelCount = par->ch_layout.nb_channels;
        } else {
            continue;
        }
        // Numbered by stream, not by kept track, so skipped streams leave holes: with a data
        // stream between them, video and sound get 1 and 3.
        track.trackID = int(i) + 1;
        track.streamIndex = int(i);
        track.codecName = QString::fromUtf8(avcodec_get_name(par->codec_id));

        MediaTime start = av::toMediaTime(st->start_time, st->time_base);
        // A container start of 1.4 s puts a stream that begins at 1.5 s at 0.1 s; the next line
        // keeps one that begins earlier from going negative.
        start = start.isValid() ? start - originTime : MediaTime::zero();
        if (start < MediaTime::zero()) start = MediaTime::zero();
        MediaTime length = av::toMediaTime(st->duration, st->time_base);
        if (!length.isValid() || length <= MediaTime::zero()) {
            // A stream without a length of its own runs to the container's end: 10 s in all and a
            // start of 0.1 s leave 9.9 s.
            length = fmt->duration != AV_NOPTS_VALUE
                         ? av::toMediaTime(fmt->duration, AVRational{1, AV_TIME_BASE})
                         : MediaTime::zero();
            length = MediaTime::max(MediaTime::zero(), length - start);
        }
        track.timeRange = MediaTimeRange(start, length);
        longest = MediaTime::max(longest, track.timeRange.end());
        asset->tracks_.push_back(track);
    }

    if (asset->tracks_.empty()) {
        if (error)
            *error = QStringLiteral("The file “%1” holds no video or sound.").arg(QFileInfo(path).fileName());
        return nullptr;
    }
    if (longest <= MediaTime::zero() && fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
        longest = av::toMediaTime(fmt->duration, AVRational{1, AV_TIME_BASE});
    asset->duration_ = longest;
    return asset;
}

QFuture<AssetPtr> Asset::loadAsync(const QString& path) {
    // The path is copied into the task, which may run after the caller's string is gone. The error
    // text is not passed on, so a failure shows only as a null pointer.
    return QtConcurrent::run([path] { return load(path); });
}

std::vector<AssetTrack> Asset::tracks(MediaType type) const {
    std::vector<AssetTrack> result;
    for (const AssetTrack& t : tracks_)
        if (t.mediaType == type) result.push_back(t);
    return result;
}

// The pointer reaches into tracks_ and is good only while the caller keeps the Asset alive.
const AssetTrack* Asset::track(int trackID) const {
    for (const AssetTrack& t : tracks_)
        if (t.trackID == trackID) return &t;
    return nullptr;
}

const AssetTrack* Asset::firstTrack(MediaType type) const {
    for (const AssetTrack& t : tracks_)
        if (t.mediaType == type) return &t;
    return nullptr;
}

} // namespace brisma
