#pragma once

// The preview on the media layer: the composition builder on the global pool, the media layer's Player
// (sound on the default device, video slaved to it), renders with Composer::shared() on the global pool and
// the host's steady clock. Results of work still running when the backend goes are dropped.

#include "Cadrion/media/Player.h"
#include "Cadrion/preview/PreviewBackend.h"

#include <QElapsedTimer>
#include <QObject>
#include <map>

namespace brisma {

class MediaPreviewBackend final : public QObject, public PreviewBackend {
    Q_OBJECT

public:
    explicit MediaPreviewBackend(Player::Options options = {}, QObject* parent = nullptr);
    ~MediaPreviewBackend() override;

    void build(const CadrionProject& project, const RenderBoxPtr& box, int fps, QSize size,
               std::function<void(Built)> done) override;

    Player* player() const override { return player_; }
    int replaceItem(BuiltComposition built) override;
    int currentItem() const override;
    bool itemFailed(int item) const override;
    void play() override;
    void pause() override;
    double currentTime() const override;
    void seek(double seconds, std::function<void()> done) override;
    void redraw() override;
    void recompose() override;
    QImage currentFrame() const override;

    int addPeriodicObserver(double interval, std::function<void(double)> handler) override;
    int addBoundaryObserver(double seconds, std::function<void()> handler) override;
    void removeObserver(int token) override;
    void observeStatus(int item, std::function<void(bool)> handler) override;
    void observeEnd(int item, std::function<void()> handler) override;

    void renderPoster(const CadrionProject& project, std::function<void(QImage)> done) override;
    std::shared_ptr<ScrubSource> makeScrubSource(const QString& path) override;
    void renderScrub(const std::shared_ptr<ScrubSource>& source, double sourceTime, double time,
                     const CadrionProject& project, std::function<void(QImage)> done) override;
    void renderStill(const SourcePictures& sources, double time, QSize size, const CadrionProject& project,
                     const std::optional<PreviewMove>& move, std::function<void(QImage)> done) override;
    void prepareTurn(const CadrionProject& project, QSize size) override;

    double hostTime() const override;
    void after(double seconds, std::function<void()> call) override;

    // One still frame of a project: the frame assembly of Composer::shared() rendered into a W × H image.
    static QImage compose(const Picture& main, const std::optional<Picture>& cover, double time, QSize size,
                          const CadrionProject& project, const std::optional<PreviewMove>& move);

private:
    Player* player_ = nullptr;
    std::map<int, PlayerItemPtr> items_; // the current item only, by number
    int itemSerial_ = 0;
    std::function<void(bool)> statusHandler_;
    int statusItem_ = 0;
    std::function<void()> endHandler_;
    int endItem_ = 0;
    QElapsedTimer clock_;
};

} // namespace brisma
