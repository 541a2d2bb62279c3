/*
 * Passes the editor's preview calls on to the player, checking the weak pointer in each. Most are
 * plain forwards; reload also waits for its load to finish and then ends the scrub, and stop
 * combines several player calls.
 */
#include "Cadrion/editor/PlayerPreview.h"

#include "Cadrion/preview/PreviewPlayer.h"

#include <memory>

namespace brisma {

PlayerPreview::PlayerPreview(PreviewPlayer* player) : player_(player) {}

// Reads as 0 once the player is gone.
double PlayerPreview::time() const { return player_ ? player_->time() : 0; }

void PlayerPreview::setTime(double seconds) {
    if (player_) player_->setTime(seconds);
}

void PlayerPreview::observeTime(std::function<void()> changed) {
    // Each call adds one more observer; observers_ is the receiving context, so they all end with
    // this object.
    if (player_) QObject::connect(player_, &PreviewPlayer::timeChanged, &observers_, std::move(changed));
}

void PlayerPreview::load(const CadrionProject& project) {
    if (player_) player_->load(project);
}

void PlayerPreview::reload(const CadrionProject& project) {
    if (!player_) return;
    player_->load(project);
    // The load is done when this generation turns ready; a later load or a failure ends the wait.
    const int generation = player_->loadGeneration();
    // The handler must cut its own connection, whose handle exists only after connect returns.
    // Both copies of the handler share this slot, which is filled afterwards.
    auto waits = std::make_shared<QMetaObject::Connection>();
    auto finish = [player = player_, generation, waits] {
        // If this wait was for generation 4 and a later load has made it 5, the wait drops out
        // without touching the newer load.
        if (!player || player->loadGeneration() != generation) {
            QObject::disconnect(*waits);
            return;
        }
        // Neither ready nor failed means the load is still under way, so the connection stays.
        if (!player->isReady() && !player->errorMessage()) return;
        QObject::disconnect(*waits);
        // A failed load ends the wait too, but leaves the scrub as it is.
        if (player->isReady()) player->endScrub();
    };
    *waits = QObject::connect(player_, &PreviewPlayer::isReadyChanged, player_, finish);
    QObject::connect(player_, &PreviewPlayer::errorMessageChanged, player_, [finish] { finish(); },
                     Qt::SingleShotConnection);
}

void PlayerPreview::update(const CadrionProject& project, bool framingChanged) {
    if (player_) player_->update(project, framingChanged);
}

void PlayerPreview::playDuoMove(const CadrionProject& project, DuoPose from, DuoPose to) {
    if (player_) player_->playDuoMove(project, from, to);
}

void PlayerPreview::playTurnMove(const CadrionProject& project, double to) {
    if (player_) player_->playTurnMove(project, to);
}

void PlayerPreview::stop() {
    if (!player_) return;
    // Pauses the backend directly instead of toggling, so the result doesn't depend on whether the
    // player was playing.
    player_->backend().pause();
    player_->setPlaying(false);
    player_->endMove(true);
}

void PlayerPreview::togglePlay() {
    if (player_) player_->togglePlay();
}

void PlayerPreview::play() {
    if (player_) player_->play();
}

void PlayerPreview::seek(double seconds) {
    if (player_) player_->seek(seconds);
}

void PlayerPreview::scrub(const QString& path, const CadrionProject& project, double sourceTime, double time) {
    if (player_) player_->scrub(path, project, sourceTime, time);
}

} // namespace brisma
