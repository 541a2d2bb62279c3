/*
 * Checks that a movie loads, has a picture and has a length before touching the disk, then brings
 * it to the target. Each refusal returns through refused(), whose sentence makes ok() false.
 * Duration and size come from the probe of the source, so the brought-in file is not opened again.
 */
#include "Cadrion/store/MovieIntake.h"

#include "Cadrion/media/Asset.h"
#include "Cadrion/store/FileTools.h"

#include <QDir>
#include <QFileInfo>

namespace brisma {

namespace {

MovieIntake refused(const QString& sentence) {
    MovieIntake intake;
    intake.failure = sentence;
    return intake;
}

} // namespace

MovieIntake takeInMovie(const MovieSource& source, const QString& target) {
    const QString name = QFileInfo(source.path).fileName();
    QString error;
    // Probed where it lies, so a movie that cannot make a project is never moved at all.
    const AssetPtr asset = Asset::load(source.path, &error);
    if (!asset) return refused(error);
    const AssetTrack* video = asset->firstTrack(MediaType::Video);
    if (!video) return refused(QStringLiteral("“%1” has no picture, only sound.").arg(name));
    const double seconds = asset->duration().seconds();
    // Written as a negation so that NaN is refused too; it would pass a test for seconds <= 0.
    if (!(seconds > 0)) return refused(QStringLiteral("“%1” has no length.").arg(name));

    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        return refused(
            QStringLiteral("“%1” could not be imported: the projects folder cannot be written.").arg(name));
    // A handed-over movie that cannot be moved, for instance out of a read-only folder, is copied
    // instead. If that fails too, error holds the copy's sentence.
    const bool brought =
        source.ownership == MovieSource::Ownership::handedOver
            ? files::moveFile(source.path, target, &error) || files::copyFile(source.path, target, &error)
            : files::copyFile(source.path, target, &error);
    if (!brought) {
        QDir().rmdir(folder); // only when empty: the folder was made for this movie
        return refused(error);
    }
    MovieIntake intake;
    intake.duration = seconds;
    intake.displaySize = video->displaySize();
    return intake;
}

} // namespace brisma
