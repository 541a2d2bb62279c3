#pragma once

// An editor model on a scripted preview, clock and file work, with what it handed over.

#include "EditorFakes.h"

#include "Cadrion/editor/EditorModel.h"

#include <gtest/gtest.h>
#include <memory>

namespace brisma::test {

// A project over a recording of that many seconds, without a clip list.
inline CadrionProject recordingProject(double seconds) {
    CadrionProject p;
    p.name = QStringLiteral("Take");
    p.duration = seconds;
    p.trimStart = 0;
    p.trimEnd = seconds;
    return p;
}

inline Clip clipOf(const QString& file, double start, double end, std::optional<double> speed = std::nullopt) {
    return Clip{QUuid::createUuid(), file, start, end, end, std::nullopt, speed};
}

inline ZoomItem zoomAt(double start, double duration = 1) {
    ZoomItem z;
    z.id = QUuid::createUuid();
    z.start = start;
    z.duration = duration;
    z.scale = 1.8;
    return z;
}

class EditorTest : public ::testing::Test {
protected:
    void open(const CadrionProject& project, const QString& folder = QStringLiteral("/nonexistent")) {
        auto preview = std::make_unique<FakePreview>();
        auto clock = std::make_unique<ManualClock>();
        this->preview = preview.get();
        this->clock = clock.get();
        model = std::make_unique<EditorModel>(
            project, folder, [this](const CadrionProject& p) { handed.push_back(p); },
            EditorModel::Services{std::move(preview), std::move(clock), media, [this] { return reduceMotion; }});
    }
    // An edit of the project, `after` seconds after the previous one.
    void editAfter(double after, const std::function<void(CadrionProject&)>& change) {
        clock->advance(after);
        model->edit(change);
    }
    // One pointer step of a trim drag, as the timeline makes it: trimming set before the first write, the
    // changed clip written into the project, then the trim call.
    void trimStep(const Clip& changed, ClipEdge edge) {
        if (!model->trimming()) model->setTrimming(true);
        CadrionProject next = model->project();
        QList<Clip> list = next.clips();
        for (Clip& clip : list)
            if (clip.id == changed.id) clip = changed;
        next.clipList = list;
        model->setProject(next);
        model->trim(changed, edge);
    }
    void endTrim() { model->setTrimming(false); }
    const CadrionProject& project() const { return model->project(); }
    QList<Clip> clips() const { return model->project().clips(); }

    // Declared first: the model hands its project over when it goes.
    std::vector<CadrionProject> handed;
    std::shared_ptr<ScriptedMedia> media = std::make_shared<ScriptedMedia>();
    bool reduceMotion = false;
    std::unique_ptr<EditorModel> model;
    FakePreview* preview = nullptr;
    ManualClock* clock = nullptr;
};

} // namespace brisma::test
