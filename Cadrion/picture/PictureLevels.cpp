// A bitmap's halvings made ahead of the render that samples them: a caller that has just baked a small
// bitmap makes them on its own thread, where a render would hand each level to the pool.
#include "Cadrion/picture/Picture.h"
#include "Cadrion/picture/PictureBitmapNode.h"

namespace brisma {

void Picture::prepareLevels(double footprint, int maxThreads) const {
    const auto* bitmap = dynamic_cast<const picture_detail::BitmapNode*>(node_.get());
    if (!bitmap) return;
    // The levels a perspective warp asks for at this footprint (it allows a quarter more).
    if (const int levels = picture_detail::levelsFor(float(footprint) * 1.25f); levels > 0)
        bitmap->pyramid(levels, maxThreads);
}

} // namespace brisma
