#pragma once

// The fold shade worked out once per column. The shade of a folding half blurs and darkens its screen from
// the hinge line toward the outer edge by ramps of x alone, so each column is known ahead: left as it is,
// gone black, or shaded, with the blur level it mixes (0 keeps the picture, kLevels is the widest blur) and
// its darkness. Only the shaded columns are blurred, each level only where it is mixed in.
// A plain value: made and used on the thread that builds a frame's recipe.

#include "Cadrion/picture/Picture.h"

#include <QRect>
#include <QRectF>
#include <vector>

namespace brisma {

// The power of the shade's ramps: they stay dark longer near the hinge than a straight line.
inline constexpr float kFoldRampPower = 1.35f;

class DuoShadeColumns {
public:
    static constexpr int kLevels = 4;

    // The shade of a picture of this extent from x0 (the hinge line) toward x1 (the screen's outer edge).
    DuoShadeColumns(const QRectF& extent, double x0, double x1, double amount);

    // Whole columns over the extent's rows (empty when there are none).
    QRect plainColumns() const;
    QRect shadedColumns() const;
    QRect blackColumns() const;
    // The shaded columns that mix blur level k in.
    QRect levelColumns(int k) const;

    // Blur level k over its columns, from the picture clamped to its extent.
    Picture level(const Picture& clamped, int k) const;
    // Over the shaded columns: how far each column's level has passed k − 1, from 0 to 1.
    Picture reach(int k) const;
    // Over the shaded columns: how dark each one is, from 0 to 1.
    Picture darkness() const;

private:
    QRect columnsWhere(bool (*test)(float level, float dark)) const;
    Picture shadedGreys(const std::vector<float>& values) const;

    int firstColumn_ = 0, firstRow_ = 0, rows_ = 0;
    double radius_ = 0;
    std::vector<float> level_; // per column of the extent
    std::vector<float> dark_;
};

} // namespace brisma
