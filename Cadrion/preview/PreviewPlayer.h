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
    static QString failureText() { return QStringLiteral("Try loading the video again."); }
    // The poster shows the frame at 0.4 seconds, or half way through a shorter project.
    static double posterTime(double editedDuration) { return std::min(editedDuration * 0.5, 0.4); }

    // On the media layer's player (sound to the default device).
    explicit PreviewPlayer(QObject* parent = nullptr);
    explicit PreviewPlayer(std::unique_ptr<PreviewBackend> backend, QObject* parent = nullptr);
    ~PreviewPlayer() override;

    PreviewBackend& backend() const { return *m_backend; }
    Player* player() const { return m_backend->player(); }

    // ---- observed -----------------------------------------------------------------------------------------
    double time() const { return m_time; }
    void setTime(double time);
    double duration() const { return m_duration; }
    bool isPlaying() const { return m_isPlaying; }
    void setPlaying(bool playing);
    bool isReady() const { return m_isReady; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const QImage& poster() const { return m_poster; }
    const QImage& scrubImage() const { return m_scrubImage; }
    void setScrubImage(const QImage& image);
    const QImage& reframe() const { return m_reframe; }
    // How long the last clearing of the reframe picture fades (0: at once) and whether it eases in too.
    int reframeFadeMs() const { return m_reframeFadeMs; }
    bool reframeFadeEasesIn() const { return m_reframeFadeEasesIn; }
    const QImage& moveFrame() const { return m_moveFrame; }

    // ---- the rest of the state ----------------------------------------------------------------------------
    const std::optional<CadrionProject>& requestedProject() const { return m_requestedProject; }
    QSize renderSize() const { return m_renderSize; }
    std::optional<QSize> loadingSize() const { return m_loadingSize; }
    RenderBoxPtr box() const { return m_box; }
    RenderBoxPtr loadingBox() const { return m_loadingBox; }
    int loadGeneration() const { return m_loadGeneration; }
    int moveCount() const { return m_duoMoves; }
    bool isScrubBusy() const { return m_scrubBusy; }
    // The running playing move: its generation and the timeline time it is over.
    struct Moving {
        int generation = 0;
        double end = 0;
    };
    const std::optional<Moving>& moving() const { return m_moving; }
    // The running still move: its frame is kept still while the device moves over it.
    struct Still {
        int generation = 0;
        PreviewMove move;
        double began = 0;
        Picture source;
        std::optional<Picture> cover;
        double time = 0;
    };
    const std::optional<Still>& still() const { return m_still; }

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
    void later(std::function<void()> call); // on the GUI thread, after the current call

    std::unique_ptr<PreviewBackend> m_backend;

    double m_time = 0;
    double m_duration = 0;
    bool m_isPlaying = false;
    bool m_isReady = false;
    std::optional<QString> m_errorMessage;
    QImage m_poster;
    QImage m_scrubImage;
    QImage m_reframe;
    int m_reframeFadeMs = 0;
    bool m_reframeFadeEasesIn = false;
    QImage m_moveFrame;
    std::optional<Still> m_still;
    int m_duoMoves = 0;
    std::optional<Moving> m_moving;
    std::optional<int> m_moveObserver;
    std::shared_ptr<PreviewBackend::ScrubSource> m_scrubSource;
    QString m_scrubPath;
    bool m_scrubBusy = false;
    int m_scrubGeneration = 0;
    struct ScrubRequest {
        double source = 0;
        double time = 0;
        CadrionProject project;
    };
    std::optional<ScrubRequest> m_scrubNext;
    RenderBoxPtr m_box;
    QSize m_renderSize{0, 0};
    std::optional<int> m_timeObserver;
    int m_loadGeneration = 0;
    std::optional<QSize> m_loadingSize;
    RenderBoxPtr m_loadingBox;
    std::optional<CadrionProject> m_requestedProject;
};

} // namespace brisma
