#pragma once

// The editor's preview on the real PreviewPlayer. The player may be owned by the editor's window and go
// first; every call then does nothing. GUI thread only.

#include "Cadrion/editor/EditorPreview.h"

#include <QObject>
#include <QPointer>

namespace brisma {

class PreviewPlayer;

class PlayerPreview final : public EditorPreview {
public:
    explicit PlayerPreview(PreviewPlayer* player);

    double time() const override;
    void setTime(double seconds) override;
    void observeTime(std::function<void()> changed) override;
    void load(const CadrionProject& project) override;
    void reload(const CadrionProject& project) override;
    void update(const CadrionProject& project, bool framingChanged) override;
    void playDuoMove(const CadrionProject& project, DuoPose from, DuoPose to) override;
    void playTurnMove(const CadrionProject& project, double to) override;
    void stop() override;
    void togglePlay() override;
    void play() override;
    void seek(double seconds) override;
    void scrub(const QString& path, const CadrionProject& project, double sourceTime, double time) override;

private:
    QPointer<PreviewPlayer> player_;
    QObject observers_; // ends the observations when this preview goes before the player
};

} // namespace brisma
