/*
 * Turns the edited project into picture jobs for the foldable's tiles. Every job copies one shared
 * base project, sets a style plus a screen or a pose, and carries the key under which the tile
 * picker later looks its picture up.
 */
#include "Cadrion/editor/DuoThumbnails.h"

namespace brisma {

QString duoThumbnailKey(DuoScreen screen) {
    return QStringLiteral("screen.") + rawValue(screen);
}

std::optional<QString> duoThumbnailKey(DuoPose pose) {
    if (pose == DuoPose::Auto) return std::nullopt;
    return QStringLiteral("pose.") + rawValue(pose);
}

CadrionProject duoThumbnailProject(const CadrionProject& edited) {
    CadrionProject p;
    p.created = CadrionProject::nowReferenceSeconds();
    p.color = edited.color;
    p.duoLandscape = edited.isDuoLandscape();
    return p;
}

QList<DuoThumbnailJob> duoThumbnailJobs(const CadrionProject& edited) {
    const CadrionProject base = duoThumbnailProject(edited);
    QList<DuoThumbnailJob> jobs;
    for (DuoScreen screen : allCases<DuoScreen>()) {
        CadrionProject p = base;
        p.duoStyleName = rawValue(DuoStyle::Flat);
        p.duoScreenName = rawValue(screen);
        jobs.append({duoThumbnailKey(screen), p});
    }
    for (DuoPose pose : allCases<DuoPose>()) {
        const std::optional<QString> key = duoThumbnailKey(pose);
        // Auto has no key and so gets no job; dereferencing the key below relies on this skip.
        if (!key) continue;
        CadrionProject p = base;
        p.duoStyleName = rawValue(DuoStyle::ThreeD);
        p.duoPoseName = rawValue(pose);
        jobs.append({*key, p});
    }
    return jobs;
}

} // namespace brisma
