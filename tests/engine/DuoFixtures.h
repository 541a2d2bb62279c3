#pragma once

// A small foldable for the rendering tests: the open device seen from the front and from the back (its cover
// screen on the right of the back picture) and the closed cover, in the colours asked for. No frame
// pictures: the composer draws plain frames.

#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/CadrionProject.h"

#include <QStringList>

namespace brisma::testing {

inline BezelCatalogue duoCatalogue(const QStringList& colors = {QStringLiteral("Black")}) {
    auto entry = [](const QString& color, const QString& screen, int w, int h, QList<int> hole) {
        BezelInfo b;
        b.file = "duo-" + color + "-" + screen + ".png";
        b.model = CadrionProject::kDuoDevice;
        b.color = color;
        b.width = w;
        b.height = h;
        b.hole = hole;
        b.radius = 40;
        b.screen = screen;
        return b;
    };
    QList<BezelInfo> entries;
    for (const QString& color : colors)
        entries += {entry(color, "cover", 600, 840, {36, 36, 528, 768}),
                    entry(color, "innerLandscape", 1200, 840, {36, 36, 1128, 768}),
                    entry(color, "outerOpen", 1200, 840, {636, 36, 528, 768})};
    return BezelCatalogue(entries);
}

// The black foldable, three-dimensional, in `pose`, on a ten-second project.
inline CadrionProject duoProject(DuoPose pose, bool cleanStatusBar = false) {
    CadrionProject p;
    p.device = CadrionProject::kDuoDevice;
    p.color = "Black";
    p.deviceScale = 0.9;
    p.cleanStatusBar = cleanStatusBar;
    p.duration = 10;
    p.trimEnd = 10;
    p.duoStyleName = "3d";
    p.duoPoseName = rawValue(pose);
    return p;
}

} // namespace brisma::testing
