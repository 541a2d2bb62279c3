#pragma once

// The words of the foldable's section: each screen's and pose's title and description (the tiles' names
// and hints, and the footers), the Pose header and footer. Pure functions; GUI thread (translations).

#include "Cadrion/model/Enumerations.h"

#include <QString>
#include <optional>

namespace brisma {

QString duoScreenTitle(DuoScreen screen);
QString duoScreenDescription(DuoScreen screen);
QString duoPoseTitle(DuoPose pose);
QString duoPoseDescription(DuoPose pose);

// "Pose", or "Pose · Clip 2" while the pose belongs to the second of several clips.
QString duoPoseHeader(std::optional<qsizetype> clipNumber);
// The pose's description; with several clips followed by the sentence about each clip's own pose.
QString duoPoseFooter(DuoPose pose, bool severalClips);

} // namespace brisma
