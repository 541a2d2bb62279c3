#pragma once

// A scripted editor for the timeline's widgets: it holds the project, the playhead, the thumbnails and the
// selection, applies every write at once (as the editor does), and logs every call in order.

#include "Cadrion/timeline/TimelineHost.h"

#include <QHash>
#include <QStringList>
#include <vector>

namespace brisma::test {

class FakeTimelineHost final : public TimelineHost {
public:
    explicit FakeTimelineHost(CadrionProject project) : current(std::move(project)) {}

    CadrionProject current;
    double time = 0;
    QHash<QString, QList<QImage>> thumbs;
    std::optional<ClipCommands> commands;
    std::optional<QUuid> selection;

    QStringList log; // "trimming on", "write", "seek 2.5", "trim start", "select", "selection"
    std::vector<CadrionProject> writes;
    std::vector<double> seeks;
    std::vector<std::pair<Clip, ClipEdge>> trims;
    std::vector<QUuid> selects;
    bool trimming = false;

    // ---- TimelineHost ----
    const CadrionProject& project() const override { return current; }
    double playheadTime() const override { return time; }
    QList<QImage> thumbnails(const QString& file) const override { return thumbs.value(file); }
    std::optional<ClipCommands> clipCommands() const override { return commands; }
    std::optional<QUuid> selectedZoom() const override { return selection; }

    void setProject(const CadrionProject& project) override {
        log << QStringLiteral("write");
        writes.push_back(project);
        current = project;
        emit projectChanged();
    }
    void setTrimming(bool on) override {
        log << (on ? QStringLiteral("trimming on") : QStringLiteral("trimming off"));
        trimming = on;
    }
    void setSelectedZoom(std::optional<QUuid> zoom) override {
        log << QStringLiteral("selection");
        if (zoom == selection) return;
        selection = zoom;
        emit selectedZoomChanged();
    }
    void seek(double t) override {
        log << QStringLiteral("seek %1").arg(t);
        seeks.push_back(t);
        moveTo(t);
    }
    void trim(const Clip& clip, ClipEdge edge) override {
        log << (edge == ClipEdge::start ? QStringLiteral("trim start") : QStringLiteral("trim end"));
        trims.emplace_back(clip, edge);
    }
    void selectZoom(const QUuid& zoom) override {
        log << QStringLiteral("select");
        selects.push_back(zoom);
        setSelectedZoom(zoom);
    }

    // ---- the test's hands ----
    void moveTo(double t) {
        time = t;
        emit playheadTimeChanged();
    }
    const Clip& clip(qsizetype i) const { return current.clipList->at(i); }
};

} // namespace brisma::test
