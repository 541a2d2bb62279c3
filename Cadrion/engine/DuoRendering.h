#pragma once

// Drawing the three-dimensional foldable: the fit scale and still rig of a pose on a canvas, the two flat
// screen textures its faces are cut from, a moving frame of a fold, the shade of the folding half and the
// small pictures of the pose and screen pickers. Composer::duoForeground, the three-dimensional style of
// Composer::foreground, is defined in DuoRendering.cpp and forwards to duoForeground below.

#include "Cadrion/engine/Composer.h"
#include "Cadrion/engine/DuoMotion.h"
#include "Cadrion/engine/DuoRig.h"
#include "Cadrion/engine/DuoStillFaces.h"
#include "Cadrion/picture/Picture.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <memory>
#include <optional>
#include <utility>

namespace brisma {

struct CadrionProject;

// The screen variant whose frame picture gives the rig its units (the open device seen from the front), and
// the one seen from the back.
inline const QString kDuoInnerScreen = QStringLiteral("innerLandscape");
inline const QString kDuoOuterScreen = QStringLiteral("outerOpen");

// The cache keys of the fit scale and of a pose's rig layer.
QString rigScaleKey(const CadrionProject& project, QSize size);
QString rigLayerKey(const CadrionProject& project, DuoPose pose, QSize size);

// The scale at which the foldable fits W × deviceScale by H × deviceScale in every pose; 0.5 (not cached)
// when the catalogue has no "innerLandscape" picture for the device.
double rigScale(Composer& composer, const CadrionProject& project, QSize size);

// The still rig of a pose placed on the canvas, cached; null when the catalogue has no "innerLandscape"
// picture. `pose` is used as given (resolve auto first).
std::shared_ptr<const RigLayer> rigLayer(Composer& composer, const CadrionProject& project, DuoPose pose,
                                         QSize size);

// The inner ("innerLandscape") and outer ("outerOpen") device layers at texture scale ts, each filling its
// own canvas; nothing when either picture is missing.
struct DuoScreenLayers {
    DeviceLayer inner;
    DeviceLayer outer;
    QString innerKey; // the layers' cache keys
    QString outerKey;
};
std::optional<DuoScreenLayers> duoScreenLayers(Composer& composer, const CadrionProject& project,
                                               double textureScale);

// One frame of a moving foldable, moved by the device offset; the empty picture when it cannot be drawn.
// `cover` is the cover-video picture, or the recording's when there is no cover video.
Picture duoFrame(Composer& composer, const Picture& main, const Picture& cover, const DuoMotion& motion,
                 const DuoMotion::Frame& frame, QPointF offset, const CadrionProject& project, double time,
                 QSize size);

// The picture blurred and darkened from x0 (the hinge line) toward x1 (the screen's outer edge); a picture
// without a finite extent is returned as it is.
Picture foldShade(const Picture& picture, double x0, double x1, double amount);
// A horizontal ramp from black at x0 to white at x1, kept dark longer near x0.
Picture foldGradient(double x0, double x1);

// The three-dimensional foldable of Composer::foreground: a running fold of the preview, the fold at the
// start of a clip whose pose differs from the previous clip's, else the still rig of the pose in force;
// moved by the device offset. The empty picture when the catalogue cannot draw it.
Picture duoForeground(Composer& composer, const Picture& content, const std::optional<Picture>& cover,
                      const CadrionProject& project, double time, QSize size,
                      const std::optional<PreviewMove>& move);

// The still rig of the pose in force, moved by the device offset; nothing when the foldable folds at `time`
// or the catalogue cannot draw it. `key` names the rig and its look, all but the recording.
struct DuoStill {
    StillFacesDrawing faces;
    QString key;
};
std::optional<DuoStill> duoStill(Composer& composer, const Picture& content,
                                 const std::optional<Picture>& cover, const CadrionProject& project,
                                 double time, QSize size, const std::optional<PreviewMove>& move);

// The foldable in the project's own pose and screen with a gradient of the swatch colour on its inner
// screen, for the editor's pose and screen pickers: W × H pixels shown at a device pixel ratio of 3.
std::optional<QImage> duoThumbnail(Composer& composer, const CadrionProject& project, const QColor& color,
                                   QSize size);

} // namespace brisma
