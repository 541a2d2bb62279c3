#pragma once

// The pictures of the foldable's screen and pose tiles: which ones there are, under which key, and the
// project each is drawn from. Pure values; any thread.

#include "Cadrion/model/CadrionProject.h"

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

namespace brisma {

// 228 × 174 pixels drawn at a device pixel ratio of 3: the tiles' 76 × 58-point pictures exactly.
inline constexpr QSize kDuoThumbnailSize{228, 174};

// "screen.<raw value>" and "pose.<raw value>"; the Auto pose has no picture, so no key.
QString duoThumbnailKey(DuoScreen screen);
std::optional<QString> duoThumbnailKey(DuoPose pose);

struct DuoThumbnailJob {
    QString key;
    CadrionProject project;
};

// The one fixed project every tile is drawn from, taking only the colour and the orientation of the
// edited project, so nothing else of it (background, position, clips) reaches a tile.
CadrionProject duoThumbnailProject(const CadrionProject& edited);
// The three screens in the flat style, then every pose but Auto in the 3-D style, in that order.
QList<DuoThumbnailJob> duoThumbnailJobs(const CadrionProject& edited);

} // namespace brisma
