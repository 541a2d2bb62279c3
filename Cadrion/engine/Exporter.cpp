#include "Cadrion/engine/Exporter.h"

#include "Cadrion/engine/Composer.h"
#include "Cadrion/engine/CompositionBuilder.h"
#include "Cadrion/engine/FrameCompositor.h"
#include "Cadrion/engine/ProjectFiles.h"
#include "Cadrion/engine/RenderBox.h"
#include "Cadrion/media/Asset.h"
#include "Cadrion/media/ExportAvailability.h"
#include "Cadrion/media/ExportSession.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Enumerations.h"
#include "Cadrion/model/Identifiers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace brisma {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

EngineFailure fileFailure(const QString& message) {
    return EngineFailure::media(message);
}

// Gives `target` the contents of `staged` only if no file has that name yet: a hard link, or a rename
// that refuses to replace, both atomic. Returns 0, EEXIST when the name is taken, or another errno.
int claim(const QString& staged, const QString& target) {
    const QByteArray from = QFile::encodeName(staged), to = QFile::encodeName(target);
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // File systems without hard links.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    return errno;
}

} // namespace

QString Exporter::rawValue(Quality quality) {
    return quality == Quality::Uhd ? QStringLiteral("4K") : QStringLiteral("1080p");
}

std::optional<Exporter::Quality> Exporter::quality(const QString& raw) {
    for (Quality q : allQualities())
        if (rawValue(q) == raw) return q;
    return std::nullopt;
}

int Exporter::longSide(Quality quality) {
    return quality == Quality::Uhd ? 3840 : 1920;
}

QString Exporter::moviesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QStringLiteral("/Brisma");
}

QString Exporter::fileName(const CadrionProject& project) {
    QString name = project.name;
    static const QString kReplaced = QStringLiteral("/:\\?%*|\"<>");
    for (QChar& c : name)
        // A NUL would cut the path short at the file system.
        if (kReplaced.contains(c) || c == QChar(0)) c = u'-';
    return name + QStringLiteral(".mp4");
}

QSize Exporter::renderSize(const CadrionProject& project, Quality quality) {
    return size(project.aspect, longSide(quality));
}

int Exporter::frameRate(const CadrionProject& project, int requested) {
    const QList<Clip> clips = project.clips();
    if (project.device == CadrionProject::kDuoDevice && project.duoStyle() == DuoStyle::ThreeD &&
        clips.size() >= 2)
        for (qsizetype i = 1; i < clips.size(); ++i)
            if (project.duoPose(i) != project.duoPose(i - 1)) return requested;
    if (!project.zooms.isEmpty()) return requested;

    double fastest = 0;
    QSet<QString> probed;
    for (const Clip& clip : clips) {
        if (probed.contains(clip.file)) continue;
        probed.insert(clip.file);
        const std::optional<QString> path = ProjectFiles::path(project, clip.file);
        if (!path || !QFileInfo::exists(*path)) continue;
        const AssetPtr asset = Asset::load(*path);
        const AssetTrack* video = asset ? asset->firstTrack(MediaType::Video) : nullptr;
        if (video) fastest = std::max(fastest, video->nominalFrameRate);
    }
    if (fastest > 0 && fastest < 45) return std::min(requested, 30);
    return requested;
}

EngineResult<QString> Exporter::exportProject(const CadrionProject& project, Quality quality, int fps,
                                              bool forceCompositor, const Progress& progress,
                                              std::stop_token stop, QString* renderFolder) {
    const QSize canvas = renderSize(project, quality);
    const int rate = frameRate(project, fps);
    if (stop.stop_requested()) return EngineFailure::cancellation();

    // The layers every frame draws from are made while the decoder and the encoders start, instead of by
    // the first frames' workers once the first picture is decoded.
    std::jthread prepare([&project, canvas] { Composer::shared().prepareFrames(project, canvas); });
    auto box = std::make_shared<RenderBox>(project);
    EngineResult<BuiltComposition> built = buildComposition(project, box, rate, forceCompositor, canvas);
    if (!built) return built.failure;
    // Every frame is converted, so a recording every frame draws through one shrink is converted shrunk.
    built.value->videoComposition.drawnSource = FrameCompositor::drawnSources(project, canvas);

    const ExportPreset preset =
        quality == Quality::Uhd ? ExportPreset::HEVCHighestQuality : ExportPreset::H264HighestQuality;
    if (!isExportPresetAvailable(preset)) return EngineFailure::of(EngineError::ExportUnavailable);
    ExportSession session(std::move(built.value->composition), preset);
    session.setVideoComposition(std::move(built.value->videoComposition));

    const QString folder = QDir::tempPath() + QStringLiteral("/Export-") + uuidString(QUuid::createUuid());
    if (!QDir().mkpath(folder))
        return fileFailure(QStringLiteral("The folder for the export couldn't be made in “%1”.")
                               .arg(QDir::toNativeSeparators(QDir::tempPath())));
    if (renderFolder) *renderFolder = folder;
    const QString output = folder + u'/' + fileName(project);
    session.setOutputPath(output);

    // Progress about every 0.1 s from a thread of its own; a cancelled reporter reports nothing more.
    std::mutex wakeMutex;
    std::condition_variable_any wake;
    std::jthread reporter([&](std::stop_token reporterStop) {
        std::unique_lock lock(wakeMutex);
        while (!reporterStop.stop_requested()) {
            const double p = session.progress();
            // The final 1.0 is the export's own report, made once after success.
            if (progress && p < 1.0) {
                lock.unlock();
                progress(p);
                lock.lock();
            }
            wake.wait_for(lock, reporterStop, kProgressInterval, [] { return false; });
        }
    });
    bool completed = false;
    {
        std::stop_callback cancel(stop, [&session] { session.cancelExport(); });
        completed = session.exportNow();
    }
    reporter.request_stop();
    reporter.join();

    if (stop.stop_requested()) return EngineFailure::cancellation();
    if (!completed || session.status() != ExportSession::Status::Completed) {
        if (session.status() == ExportSession::Status::Failed) return EngineFailure::media(session.error());
        return EngineFailure::cancellation();
    }
    if (progress) progress(1.0);
    return output;
}

EngineResult<QString> Exporter::saveToMovies(const QString& renderPath) {
    const QString target = moviesFolder();
    if (!QDir().mkpath(target))
        return fileFailure(
            QStringLiteral("The folder “%1” couldn't be made.").arg(QDir::toNativeSeparators(target)));
    const QFileInfo render(renderPath);
    if (!render.isFile())
        return fileFailure(
            QStringLiteral("The video “%1” is no longer there. Export it again.").arg(render.fileName()));

    // The copy is made under a hidden name first and then given its name in one step, so a half-copied
    // file never shows and a name taken meanwhile is never overwritten.
    const QString staged =
        target + QStringLiteral("/.") + uuidString(QUuid::createUuid()) + QStringLiteral(".part");
    if (!QFile::copy(renderPath, staged)) {
        QFile::remove(staged);
        return fileFailure(
            QStringLiteral("The video couldn't be copied to “%1”. Check that there is enough space.")
                .arg(QDir::toNativeSeparators(target)));
    }
    const QString base = render.completeBaseName(), ext = render.suffix();
    QString candidate = target + u'/' + render.fileName();
    for (int n = 2;; ++n) {
        const int rc = claim(staged, candidate);
        if (rc == 0) return candidate;
        if (rc != EEXIST || n > 100000) {
            QFile::remove(staged);
            return fileFailure(
                QStringLiteral("The video couldn't be saved in “%1” (%2).")
                    .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(std::strerror(rc))));
        }
        candidate =
            target + u'/' + base + u' ' + QString::number(n) + (ext.isEmpty() ? QString() : u'.' + ext);
    }
}

} // namespace brisma
