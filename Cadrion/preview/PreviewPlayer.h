#pragma once

// The editor's live preview: plays the composition the engine builds for the edited project, every frame
// drawn from a RenderBox that edits replace under its lock, and publishes the playhead, the duration, its
// state, a failure sentence and four pictures (poster, scrub image, reframe cover, frame of a still move).
// Stale asynchronous work is told by generation numbers: each load and each preview move takes a new one,
// and every result, observer and timer compares its own with the current one. GUI thread only.

#include "Cadrion/engine/PreviewMove.h"
#include "Cadrion/engine/RenderBox.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/preview/PreviewBackend.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace brisma {

class Player;

class PreviewPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(double time READ time WRITE setTime NOTIFY timeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying WRITE setPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)

public:
    static constexpr double kLongSide = 1280;
    static constexpr int kFrameRate = 60;
    static constexpr double kEndMargin = 0.05;
    static constexpr double kPosterLongSide = 1000;
    static constexpr double kScrubLongSide = 900;
    static constexpr double kObserverInterval = 1.0 / 30;
    static constexpr double kMoveFallback = 3.2;
    static constexpr double kStillMoveLength = 1.22;
    static constexpr double kStillLinger = 0.14;
    static constexpr int kMaxFoldDepth = 6;
    // How long the edited project rests before what a turn of its phone draws is built ahead.
    static constexpr double kTurnPreparationDelay = 0.25;
    static QString failureText() { return QStringLiteral("Try loading the video again."); }
    // The poster shows the frame at 0.4 seconds, or half way through a shorter project.
    static double posterTime(double editedDuration) { return std::min(editedDuration * 0.5, 0.4); }

    // On the media layer's player (sound to the default device).
    explicit PreviewPlayer(QObject* parent = nullptr);
    explicit PreviewPlayer(std::unique_ptr<PreviewBackend> backend, QObject* parent = nullptr);
    ~PreviewPlayer() override;

    PreviewBackend& backend() const { return *backend_; }
    Player* player() const { return backend_->player(); }

    // ---- observed -----------------------------------------------------------------------------------------
    double time() const { return time_; }
    void setTime(double time);
    double duration() const { return duration_; }
    bool isPlaying() const { return isPlaying_; }
    void setPlaying(bool playing);
    bool isReady() const { return isReady_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const QImage& poster() const { return poster_; }
    const QImage& scrubImage() const { return scrubImage_; }
    void setScrubImage(const QImage& image);
    const QImage& reframe() const { return reframe_; }
    // How long the last clearing of the reframe picture fades (0: at once) and whether it eases in too.
    int reframeFadeMs() const { return reframeFadeMs_; }
    bool reframeFadeEasesIn() const { return reframeFadeEasesIn_; }
    const QImage& moveFrame() const { return moveFrame_; }

    // ---- the rest of the state ----------------------------------------------------------------------------
    const std::optional<CadrionProject>& requestedProject() const { return requestedProject_; }
    QSize renderSize() const { return renderSize_; }
    std::optional<QSize> loadingSize() const { return loadingSize_; }
    RenderBoxPtr box() const { return box_; }
    RenderBoxPtr loadingBox() const { return loadingBox_; }
    int loadGeneration() const { return loadGeneration_; }
    int moveCount() const { return duoMoves_; }
    bool isScrubBusy() const { return scrubBusy_; }
    // The running playing move: its generation and the timeline time it is over.
    struct Moving {
        int generation = 0;
        double end = 0;
    };
    const std::optional<Moving>& moving() const { return moving_; }
    // The running still move: its frame is kept still while the device moves over it.
    struct Still {
        int generation = 0;
        PreviewMove move;
        double began = 0;
        Picture source;
        std::optional<Picture> cover;
        double time = 0;
    };
    const std::optional<Still>& still() const { return still_; }

    // ---- operations
    // -----------------------------------------------------------------------------------------
    void load(const CadrionProject& project);
    void update(const CadrionProject& project, bool crossfade);
    void play();
    void togglePlay();
    void seek(double time);
    // While a clip edge is dragged: the clip's file, the project, the time in that file and on the timeline.
    void scrub(const QString& path, const CadrionProject& project, double sourceTime, double time);
    // After a trim: forgets the pending request and removes the scrub picture; a render still under way
    // is dropped when it comes back.
    void endScrub();

    // Preview moves: a turn to `to` degrees (0 portrait, 90 landscape) or a fold between two poses.
    void playTurnMove(const CadrionProject& project, double to);
    void playDuoMove(const CadrionProject& project, DuoPose from, DuoPose to);
    void endMove(bool redraw);
    void clearStill();

    // The frame on show; null when there is none.
    QImage currentFrame() const;
    // Draws the paused frame again from the project and move the box holds now.
    void redraw();

signals:
    void timeChanged();
    void durationChanged();
    void isPlayingChanged();
    void isReadyChanged();
    void errorMessageChanged();
    void posterChanged();
    void scrubImageChanged();
    void reframeChanged();
    void moveFrameChanged();

private:
    using MoveBuilder = std::function<PreviewMove(const std::optional<PreviewMove>& running, double at)>;

    void setDuration(double duration);
    void setReady(bool ready);
    void setErrorMessage(const std::optional<QString>& message);
    void setPoster(const QImage& image);
    void setReframe(const QImage& image, int fadeMs = 0, bool easeIn = false);
    void setMoveFrame(const QImage& image);

    void installObservers(int item);
    void fail();
    void makePoster(const CadrionProject& project, int generation);
    void runScrubs(std::shared_ptr<PreviewBackend::ScrubSource> source);
    void fadeReframe();
    void requestMove(const CadrionProject& project, const MoveBuilder& still, const MoveBuilder& playing);
    void playPlayingMove(const CadrionProject& project, const MoveBuilder& builder);
    void finishMove(int generation);
    void removeMoveObserver();
    void playStillMove(const CadrionProject& project, const MoveBuilder& builder);
    void runStillMove(int generation, const CadrionProject& project, QSize size);
    void endStillMove(int generation);
    void prepareTurnOnceAtRest(double delay);
    void later(std::function<void()> call); // on the GUI thread, after the current call

    std::unique_ptr<PreviewBackend> backend_;

    double time_ = 0;
    double duration_ = 0;
    bool isPlaying_ = false;
    bool isReady_ = false;
    std::optional<QString> errorMessage_;
    QImage poster_;
    QImage scrubImage_;
    QImage reframe_;
    int reframeFadeMs_ = 0;
    bool reframeFadeEasesIn_ = false;
    QImage moveFrame_;
    std::optional<Still> still_;
    int duoMoves_ = 0;
    int turnPreparation_ = 0; // the newest turn preparation asked for; older timers do nothing
    std::optional<Moving> moving_;
    std::optional<int> moveObserver_;
    std::shared_ptr<PreviewBackend::ScrubSource> scrubSource_;
    QString scrubPath_;
    bool scrubBusy_ = false;
    int scrubGeneration_ = 0;
    struct ScrubRequest {
        double source = 0;
        double time = 0;
        CadrionProject project;
    };
    std::optional<ScrubRequest> scrubNext_;
    RenderBoxPtr box_;
    QSize renderSize_{0, 0};
    std::optional<int> timeObserver_;
    int loadGeneration_ = 0;
    std::optional<QSize> loadingSize_;
    RenderBoxPtr loadingBox_;
    std::optional<CadrionProject> requestedProject_;
};

} // namespace brisma
