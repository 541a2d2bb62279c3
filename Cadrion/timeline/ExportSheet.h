#pragma once

// The state of the export sheet: the project (a copy, never written back), the stored resolution and
// frame rate, the phase, the poster, a render started as soon as the sheet is shown and kept while its
// settings stay the same, and the save job that waits for that render and copies it into the Videos
// folder. While a save runs it counts in MacUpdates::activeExports, raised and lowered exactly once per
// save. Renders that are superseded, or still held when the sheet goes, are discarded with their files;
// the saved copy is never touched. GUI thread only; the backend's late callbacks are guarded.

#include "Cadrion/engine/EngineResult.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/timeline/ExportPhase.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace brisma {

class ExportBackend;
class ExportRender;
class MacUpdates;

class ExportSheet : public QObject {
    Q_OBJECT
public:
    ExportSheet(const CadrionProject& project, ExportBackend& backend, MacUpdates& updates,
                QObject* parent = nullptr);
    ~ExportSheet() override;

    const CadrionProject& project() const { return project_; }
    QString qualityRaw() const { return qualityRaw_; }
    int fps() const { return fps_; }
    const ExportPhase& phase() const { return phase_; }
    const std::optional<QImage>& poster() const { return poster_; }
    int successTicks() const { return successTicks_; }
    double renderProgress() const { return renderProgress_; }
    double remaining() const { return remaining_; }
    // The settings the current render was started with ("4K|30"); empty when there is none.
    QString renderKey() const;
    // The key the stored settings give now.
    QString settingsKey() const;
    bool isSaving() const { return job_ != nullptr; }

    // The pickers write the stored choices; every open sheet hears the change.
    void setQualityRaw(const QString& raw);
    void setFps(int fps);

    // "Save Video": waits for the render with the current settings (started if needed), then copies it.
    void save();
    // "Stop": cancels the save and its render; the sheet returns to its options.
    void stop();
    // "Cancel": cancels the save and the render, then asks to be dismissed.
    void close();
    // "Done" and every other way out: asks to be dismissed.
    void dismiss();

    // The sheet came on screen: render, draw the poster, retire the export tip.
    void appear();
    // The sheet left the screen: the render is cancelled (and kept, as cancelled).
    void disappear();

    // ---- texts of the screens -------------------------------------------------------------------------
    static QString title(const ExportPhase& phase);
    QString subtitle() const;
    static QString subtitle(const ExportPhase& phase, double editedDuration);
    // "About 4 seconds left", "About 2 min left".
    static QString timeLeftText(double remaining);
    // The whole percent, truncated: 0.999 reads "99%".
    static QString percentText(double progress);

signals:
    void qualityRawChanged();
    void fpsChanged();
    void phaseChanged();
    void posterChanged();
    void successTicksChanged();
    void remainingChanged();
    void dismissRequested();

private:
    struct RenderTask;
    struct SaveJob;
    using TaskPtr = std::shared_ptr<RenderTask>;
    using JobPtr = std::shared_ptr<SaveJob>;

    TaskPtr ensureRender();
    void renderFinished(const TaskPtr& task, EngineResult<QString> result);
    void runJob(const JobPtr& job);
    void finishJob(const JobPtr& job);
    void dropRender();
    void optionsChanged();
    void settingsChanged();
    void setRenderProgress(double p);
    void progressChanged(double p);
    void estimateRemaining(double p);
    void setPhase(const ExportPhase& phase);

    CadrionProject project_;
    ExportBackend& backend_;
    MacUpdates& updates_;
    QString qualityRaw_;
    int fps_ = 60;
    ExportPhase phase_;
    std::optional<QImage> poster_;
    int posterGeneration_ = 0;
    int successTicks_ = 0;
    TaskPtr render_;
    JobPtr job_;
    double renderProgress_ = 0;
    double renderStarted_ = 0;
    double remaining_ = 0;
};

} // namespace brisma
