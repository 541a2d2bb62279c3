#pragma once

// Source pictures of a project outside playback, read from the media files in its folder: the recording
// at a moment of the edited timeline and the foldable's cover video. They feed the frame assembly for
// thumbnails and posters. Each call opens its own movie; safe from any thread. Failures give nothing.

#include <QFuture>
#include <QImage>
#include <QString>
#include <optional>

namespace brisma {

struct CadrionProject;
class MediaTime;

class FrameGrabs {
public:
    // The recording's picture (upright, full size) at time t of the edited timeline: the frame shown at
    // the clip's source moment, never later than 0.05 s before the clip's end nor before its start, up to
    // 0.3 s of later frames accepted. `folder` is the project's folder (empty: ProjectFiles' one).
    static std::optional<QImage> mainFrame(const CadrionProject& project, double time,
                                           const QString& folder = {});
    // The cover video's picture at max(t, 0) on the clock of the edited timeline; nothing when the project
    // plays no cover video.
    static std::optional<QImage> coverFrame(const CadrionProject& project, double time,
                                            const QString& folder = {});

    static QFuture<std::optional<QImage>> mainFrameAsync(const CadrionProject& project, double time,
                                                         const QString& folder = {});
    static QFuture<std::optional<QImage>> coverFrameAsync(const CadrionProject& project, double time,
                                                          const QString& folder = {});

    // The source time mainFrame asks for at t.
    static std::optional<MediaTime> mainFrameTime(const CadrionProject& project, double time);
};

} // namespace brisma
