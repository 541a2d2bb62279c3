#include "Cadrion/editor/PlayerPreview.h"

#include "Cadrion/preview/PreviewPlayer.h"

#include <memory>

namespace brisma {

PlayerPreview::PlayerPreview(PreviewPlayer* player) : m_player(player) {}

double PlayerPreview::time() const { return m_player ? m_player->time() : 0; }

void PlayerPreview::setTime(double seconds) {
    if (m_player) m_player->setTime(seconds);
}

void PlayerPreview::observeTime(std::function<void()> changed) {
    if (m_player) QObject::connect(m_player, &PreviewPlayer::timeChanged, &m_observers, std::move(changed));
}

void PlayerPreview::load(const CadrionProject& project) {
    if (m_player) m_player->load(project);
}

void PlayerPreview::reload(const CadrionProject& project) {
    if (!m_player) return;
    m_player->load(project);
    // The load is done when this generation turns ready; a later load or a failure ends the wait.
    const int generation = m_player->loadGeneration();
    auto waits = std::make_shared<QMetaObject::Connection>();
    auto finish = [player = m_player, generation, waits] {
        if (!player || player->loadGeneration() != generation) {
            QObject::disconnect(*waits);
            return;
        }
        if (!player->isReady() && !player->errorMessage()) return;
        QObject::disconnect(*waits);
        if (player->isReady()) player->endScrub();
    };
    *waits = QObject::connect(m_player, &PreviewPlayer::isReadyChanged, m_player, finish);
    QObject::connect(m_player, &PreviewPlayer::errorMessageChanged, m_player, [finish] { finish(); },
                     Qt::SingleShotConnection);
}

void PlayerPreview::update(const CadrionProject& project, bool framingChanged) {
    if (m_player) m_player->update(project, framingChanged);
}

void PlayerPreview::playDuoMove(const CadrionProject& project, DuoPose from, DuoPose to) {
    if (m_player) m_player->playDuoMove(project, from, to);
}

void PlayerPreview::playTurnMove(const CadrionProject& project, double to) {
    if (m_player) m_player->playTurnMove(project, to);
}

void PlayerPreview::stop() {
    if (!m_player) return;
    m_player->backend().pause();
    m_player->setPlaying(false);
    m_player->endMove(true);
}

void PlayerPreview::togglePlay() {
    if (m_player) m_player->togglePlay();
}

void PlayerPreview::play() {
    if (m_player) m_player->play();
}

void PlayerPreview::seek(double seconds) {
    if (m_player) m_player->seek(seconds);
}

void PlayerPreview::scrub(const QString& path, const CadrionProject& project, double sourceTime, double time) {
    if (m_player) m_player->scrub(path, project, sourceTime, time);
}

} // namespace brisma
