/*
 * Renders the project in the background once the sheet appears, and turns a save into waiting for
 * that render and copying its file. ensureRender() keeps one current render, identified by its
 * settings key, and save() ties a job to it. Whichever comes last, the job's start in runJob() or
 * the result in renderFinished(), leads to finishJob(), which sets the closing phase and lowers
 * the export count that save() raised. Progress goes from the backend through setRenderProgress()
 * into the phase and the time estimate.
 */
#include "Cadrion/timeline/ExportSheet.h"

#include "Cadrion/kit/Observable.h"
#include "Cadrion/model/Formatting.h"
#include "Cadrion/model/LinuxWording.h"
#include "Cadrion/timeline/ExportBackend.h"
#include "Cadrion/timeline/ExportSettings.h"
#include "Cadrion/timeline/ExportTip.h"
#include "Cadrion/updates/MacUpdates.h"

#include <QPointer>
#include <QTimer>
#include <cmath>

namespace brisma {

// A render and the settings it was started with. Its result, once there, never changes.
struct ExportSheet::RenderTask {
    QString key;
    std::shared_ptr<ExportRender> handle;
    std::optional<EngineResult<QString>> result;
};

// One press of "Save Video": waits for its render, then copies the file.
struct ExportSheet::SaveJob {
    TaskPtr task;
    bool running = false;   // it has started waiting
    bool cancelled = false; // "Stop", "Cancel" or the sheet going
    bool ended = false;     // the counter was lowered; nothing more happens
};

ExportSheet::ExportSheet(const CadrionProject& project, ExportBackend& backend, MacUpdates& updates,
                         QObject* parent)
    : QObject(parent), project_(project), backend_(backend), updates_(updates),
      qualityRaw_(ExportSettings::shared().qualityRaw()), fps_(ExportSettings::shared().fps()),
      renderStarted_(backend.now()) {
    connect(&ExportSettings::shared(), &ExportSettings::changed, this, &ExportSheet::settingsChanged);
}

ExportSheet::~ExportSheet() {
    // A save still open here never reaches finishJob(), so the count it raised is lowered now. Its
    // task may differ from render_, because appear() can replace the render during a save, so the
    // job's own handle is dealt with too.
    if (job_ && !job_->ended) {
        job_->ended = true;
        if (!job_->task->result) job_->task->handle->discard();
        updates_.setActiveExports(updates_.activeExports() - 1);
    }
    if (render_) render_->handle->discard();
}

QString ExportSheet::renderKey() const {
    return render_ ? render_->key : QString();
}

QString ExportSheet::settingsKey() const {
    return qualityRaw_ + u'|' + QString::number(fps_);
}

void ExportSheet::setQualityRaw(const QString& raw) {
    ExportSettings::shared().setQualityRaw(raw);
}

void ExportSheet::setFps(int fps) {
    ExportSettings::shared().setFps(fps);
}

void ExportSheet::settingsChanged() {
    // The shared signal does not say which choice changed, so both are compared with the sheet's
    // copies. With 1080p and 60 held, a new rate of 30 turns the key from 1080p|60 into 1080p|30.
    if (setIfChanged(qualityRaw_, ExportSettings::shared().qualityRaw())) {
        emit qualityRawChanged();
        optionsChanged();
    }
    if (setIfChanged(fps_, ExportSettings::shared().fps())) {
        emit fpsChanged();
        optionsChanged();
    }
}

// While a save runs it keeps the settings it started with.
void ExportSheet::optionsChanged() {
    if (phase_.kind != ExportPhase::Kind::exporting) ensureRender();
}

ExportSheet::TaskPtr ExportSheet::ensureRender() {
    const QString key = settingsKey();
    // A render with the same key is returned whatever its state, so one that has already finished
    // serves a save at once.
    if (render_ && render_->key == key) return render_;
    // Superseded: it stops, and what it wrote goes.
    if (render_) render_->handle->discard();

    // A stored value that is not the raw value of Uhd renders as Hd, while the key keeps the
    // string as stored.
    const Exporter::Quality quality =
        qualityRaw_ == Exporter::rawValue(Exporter::Quality::Uhd) ? Exporter::Quality::Uhd : Exporter::Quality::Hd;
    setRenderProgress(0);
    renderStarted_ = backend_.now();

    auto task = std::make_shared<RenderTask>();
    task->key = key;
    // Set before the backend is called, so that a progress report arriving during that call
    // already finds its key in render_.
    render_ = task;
    QPointer<ExportSheet> self(this);
    // The result callback does not keep the task alive. A superseded task still gets its result
    // while a save job holds it; once nobody does, the lock fails and the result is dropped.
    std::weak_ptr<RenderTask> weak = task;
    task->handle = backend_.render(
        project_, quality, fps_,
        [self, key](double p) {
            // Reports of a superseded render are dropped.
            if (self && self->render_ && self->render_->key == key) self->setRenderProgress(p);
        },
        [self, weak](EngineResult<QString> result) {
            if (const TaskPtr t = weak.lock(); self && t) self->renderFinished(t, std::move(result));
        });
    return task;
}

void ExportSheet::renderFinished(const TaskPtr& task, EngineResult<QString> result) {
    // Only the first result counts. A job not yet running is left alone here, because runJob()
    // looks for a result itself when it starts.
    if (task->result) return;
    task->result = std::move(result);
    if (job_ && job_->task == task && job_->running) finishJob(job_);
}

void ExportSheet::save() {
    if (job_) return;
    const TaskPtr task = ensureRender();
    // The render may be well on its way by now, so the bar can open at 0.6, say, instead of 0.
    setPhase(ExportPhase::exporting(renderProgress_));
    updates_.setActiveExports(updates_.activeExports() + 1);
    auto job = std::make_shared<SaveJob>();
    job->task = task;
    job_ = job;
    // The job starts once the exporting screen is up, as a task of its own.
    QTimer::singleShot(0, this, [this, job] { runJob(job); });
}

void ExportSheet::runJob(const JobPtr& job) {
    if (job->ended) return;
    // Set before the result is looked at, since renderFinished() finishes only a running job.
    job->running = true;
    if (job->cancelled && !job->task->result) job->task->handle->cancel();
    if (job->task->result) finishJob(job);
}

void ExportSheet::finishJob(const JobPtr& job) {
    job->ended = true;
    EngineResult<QString> outcome = *job->task->result;
    // A cancelled job ends as cancelled, even when its render had finished.
    if (outcome.ok() && job->cancelled) outcome = EngineFailure::cancellation();
    if (outcome.ok()) outcome = backend_.saveToMovies(*outcome.value);
    if (outcome.ok()) {
        setPhase(ExportPhase::done(*outcome.value));
        ++successTicks_;
        emit successTicksChanged();
    } else {
        // The render must go even when only the copy failed: with unchanged settings
        // ensureRender() would hand the same task, and the same failed or cancelled result, to the
        // next save.
        dropRender();
        const bool cancelled = outcome.failure.cancelled || job->cancelled;
        setPhase(cancelled ? ExportPhase::options() : ExportPhase::failed(outcome.failure.message));
    }
    // Cleared after the phase signal, so a slot of phaseChanged still sees isSaving() as true and
    // a save() called from it is ignored.
    if (job_ == job) job_.reset();
    updates_.setActiveExports(updates_.activeExports() - 1);
}

void ExportSheet::dropRender() {
    if (!render_) return;
    render_->handle->discard();
    render_.reset();
}

void ExportSheet::stop() {
    if (!job_) return;
    job_->cancelled = true;
    // The render ends as cancelled and brings the job to its end; a job not yet waiting ends when it
    // starts.
    if (job_->running && !job_->task->result) job_->task->handle->cancel();
}

void ExportSheet::close() {
    stop();
    // With no save open stop() does nothing, yet the background render may still be going.
    if (render_) render_->handle->cancel();
    dismiss();
}

void ExportSheet::dismiss() {
    emit dismissRequested();
}

void ExportSheet::appear() {
    ensureRender();
    // Each appearance takes a new number, and a poster asked for by an earlier one is ignored when
    // it arrives late.
    const int generation = ++posterGeneration_;
    QPointer<ExportSheet> self(this);
    backend_.poster(project_, [self, generation](QImage image) {
        if (!self || generation != self->posterGeneration_) return;
        self->poster_ = image.isNull() ? std::nullopt : std::optional<QImage>(std::move(image));
        emit self->posterChanged();
    });
    ExportTip().invalidate();
}

void ExportSheet::disappear() {
    if (render_) render_->handle->cancel();
}

void ExportSheet::setRenderProgress(double p) {
    if (setIfChanged(renderProgress_, p)) progressChanged(p);
}

void ExportSheet::progressChanged(double p) {
    if (phase_.kind == ExportPhase::Kind::exporting) setPhase(ExportPhase::exporting(p));
    estimateRemaining(p);
}

// Only the middle of a render says how fast it goes; outside it the last estimate stays.
void ExportSheet::estimateRemaining(double p) {
    // Written as a negated test so that NaN is turned away as well. At 0.25 after 10 seconds the
    // whole render is put at 10 / 0.25 = 40 seconds, which leaves 30.
    if (!(p > 0.03 && p < 0.97)) return;
    const double elapsed = backend_.now() - renderStarted_;
    if (setIfChanged(remaining_, elapsed / p - elapsed)) emit remainingChanged();
}

void ExportSheet::setPhase(const ExportPhase& phase) {
    if (setIfChanged(phase_, phase)) emit phaseChanged();
}

QString ExportSheet::title(const ExportPhase& phase) {
    switch (phase.kind) {
    case ExportPhase::Kind::exporting:
        return QStringLiteral("Saving Video…");
    case ExportPhase::Kind::done:
        return LinuxWording::savedTitle();
    case ExportPhase::Kind::failed:
    case ExportPhase::Kind::options:
        break;
    }
    return QStringLiteral("Save Video");
}

QString ExportSheet::subtitle() const {
    return subtitle(phase_, project_.editedDuration());
}

QString ExportSheet::subtitle(const ExportPhase& phase, double editedDuration) {
    switch (phase.kind) {
    case ExportPhase::Kind::exporting:
        return QStringLiteral("Keep Brisma open until saving finishes.");
    case ExportPhase::Kind::done:
        return LinuxWording::savedWhere();
    case ExportPhase::Kind::failed:
    case ExportPhase::Kind::options:
        break;
    }
    return QStringLiteral("A ") + clockText(editedDuration) +
           LinuxWording::savedInFolder();
}

QString ExportSheet::timeLeftText(double remaining) {
    // The unit is chosen before rounding: 59.6 reads as 60 seconds, and 90 is 1.5 minutes, which
    // rounds to 2 min.
    if (remaining < 60)
        return QStringLiteral("About %1 seconds left").arg(qint64(std::round(remaining)));
    return QStringLiteral("About %1 min left").arg(qint64(std::round(remaining / 60)));
}

QString ExportSheet::percentText(double progress) {
    return QString::asprintf("%lld%%", static_cast<long long>(progress * 100));
}

} // namespace brisma
