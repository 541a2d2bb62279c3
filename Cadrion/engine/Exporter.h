#pragma once

// Writes the finished video of a project: an MPEG-4 file in a new "Export-<UUID>" folder of the temporary
// folder, drawn through the composition builder and encoded by the media layer's export session, and the
// copy of such a file into "Movies/Brisma". Keeps no state and writes no settings; the render folders are
// never deleted here (the system clears its temporary folder).

#include "Cadrion/engine/EngineResult.h"

#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <stop_token>

namespace brisma {

struct CadrionProject;

class Exporter {
public:
    Exporter() = delete;

    enum class Quality { Hd, Uhd };
    // "1080p" and "4K"; making one from text is exact and case-sensitive.
    static QString rawValue(Quality quality);
    static std::optional<Quality> quality(const QString& rawValue);
    static QList<Quality> allQualities() { return {Quality::Hd, Quality::Uhd}; }
    // 1920 for "1080p", 3840 for "4K".
    static int longSide(Quality quality);

    // The fraction done, 0 to 1; called from worker threads.
    using Progress = std::function<void(double)>;

    // Renders the project at the quality's canvas size and the frame rate of frameRate(). Blocks its
    // (worker) thread; progress comes about every 0.1 s and, after success only, exactly one final 1.0.
    // A stop request cancels the export promptly and gives a cancelled failure. The result is the path of
    // the finished file. `renderFolder`, when given, receives the folder made for the render as soon as
    // it exists, so a caller that no longer wants the render can remove what it left, finished or not.
    static EngineResult<QString> exportProject(const CadrionProject& project, Quality quality, int fps,
                                               bool forceCompositor, const Progress& progress,
                                               std::stop_token stop = {}, QString* renderFolder = nullptr);

    // Copies a finished render into moviesFolder() under its own name, or "<name> <n>.<ext>" with the first
    // free n from 2. The name is taken exclusively, so two saves at once never overwrite each other. The
    // render stays where it is.
    static EngineResult<QString> saveToMovies(const QString& renderPath);

    // ---- the rules, for the export sheet and tests ----------------------------------------------------
    // The user's Movies folder and "Brisma" inside it.
    static QString moviesFolder();
    // The project's name with / : \ ? % * | " < > each replaced by "-", and ".mp4".
    static QString fileName(const CadrionProject& project);
    static QSize renderSize(const CadrionProject& project, Quality quality);
    // The requested rate, or at most 30 when nothing moves by itself (no zoom, no pose change of the
    // three-dimensional foldable) and every readable source is slower than 45 frames per second.
    static int frameRate(const CadrionProject& project, int requested);
};

} // namespace brisma
