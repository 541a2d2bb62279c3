#include "Cadrion/engine/DuoShadeColumns.h"

#include <QColor>
#include <algorithm>
#include <cmath>

namespace brisma {

namespace {

// The ramp from 0 at `from` to 1 at `to`, raised to the ramp power, at a pixel centre x; a ramp without
// length is 1 everywhere.
float gammaRamp(double x, double from, double to) {
    const double t = to == from ? 1.0 : std::clamp((x - from) / (to - from), 0.0, 1.0);
    return float(std::pow(t, double(kFoldRampPower)));
}

// The grey's weight as a mask reads it.
float luminance(float grey) {
    return 0.299f * grey + 0.587f * grey + 0.114f * grey;
}

// How far a blur of this deviation reaches beyond a picture, as its extent shows.
int blurReach(double sigma) {
    const QRectF e = Picture::solid(Qt::black).cropped(QRectF(0, 0, 1, 1)).gaussianBlur(sigma).extent();
    return int(std::ceil(-e.left()));
}

bool isPlain(float level, float dark) {
    return level <= 0 && dark <= 0;
}
bool isBlack(float, float dark) {
    return dark >= 1;
}
bool isShaded(float level, float dark) {
    return !isPlain(level, dark) && !isBlack(level, dark);
}

} // namespace

DuoShadeColumns::DuoShadeColumns(const QRectF& extent, double x0, double x1, double amount) {
    firstColumn_ = int(std::ceil(extent.left() - 0.5));
    firstRow_ = int(std::ceil(extent.top() - 0.5));
    rows_ = std::max(0, int(std::ceil(extent.bottom() - 0.5)) - firstRow_);
    const int columns = std::max(0, int(std::ceil(extent.right() - 0.5)) - firstColumn_);
    radius_ = amount * std::abs(x1 - x0) * 0.09;
    const float k = float(2 * amount);
    const double darkFrom = x0 + (x1 - x0) * 0.2;
    level_.resize(size_t(columns));
    dark_.resize(size_t(columns));
    for (int i = 0; i < columns; ++i) {
        const double x = firstColumn_ + i + 0.5;
        // A radius too small to blur leaves every column at the picture itself.
        const float g = radius_ > 0.05 ? gammaRamp(x, x0, x1) : 0.0f;
        level_[size_t(i)] = std::clamp(luminance(g), 0.0f, 1.0f) * kLevels;
        dark_[size_t(i)] = std::clamp(k * gammaRamp(x, darkFrom, x1), 0.0f, 1.0f);
    }
}

QRect DuoShadeColumns::columnsWhere(bool (*test)(float, float)) const {
    int lo = -1, hi = -1;
    for (size_t i = 0; i < level_.size(); ++i)
        if (test(level_[i], dark_[i])) {
            if (lo < 0) lo = int(i);
            hi = int(i);
        }
    if (lo < 0 || rows_ <= 0) return {};
    return QRect(firstColumn_ + lo, firstRow_, hi - lo + 1, rows_);
}

QRect DuoShadeColumns::plainColumns() const {
    return columnsWhere(isPlain);
}
QRect DuoShadeColumns::shadedColumns() const {
    return columnsWhere(isShaded);
}
QRect DuoShadeColumns::blackColumns() const {
    return columnsWhere(isBlack);
}

QRect DuoShadeColumns::levelColumns(int k) const {
    int lo = -1, hi = -1;
    for (size_t i = 0; i < level_.size(); ++i)
        if (isShaded(level_[i], dark_[i]) && std::abs(level_[i] - float(k)) < 1) {
            if (lo < 0) lo = int(i);
            hi = int(i);
        }
    if (lo < 0 || rows_ <= 0) return {};
    return QRect(firstColumn_ + lo, firstRow_, hi - lo + 1, rows_);
}

Picture DuoShadeColumns::level(const Picture& clamped, int k) const {
    const QRect columns = levelColumns(k);
    if (columns.isEmpty()) return {};
    const double sigma = radius_ * k / kLevels;
    if (!(radius_ > 0.05) || sigma < 0.2) return clamped.cropped(QRectF(columns));
    // The blur reads its reach beyond the columns: the same pixels it reads blurring the whole picture.
    const int m = blurReach(sigma);
    return clamped.cropped(QRectF(columns.adjusted(-m, -m, m, m))).gaussianBlur(sigma).cropped(QRectF(columns));
}

Picture DuoShadeColumns::shadedGreys(const std::vector<float>& values) const {
    const QRect shaded = shadedColumns();
    if (shaded.isEmpty()) return {};
    const auto from = values.begin() + (shaded.x() - firstColumn_);
    return Picture::columnGreys(shaded, std::vector<float>(from, from + shaded.width()));
}

Picture DuoShadeColumns::reach(int k) const {
    std::vector<float> values(level_.size());
    for (size_t i = 0; i < level_.size(); ++i)
        values[i] = std::clamp(level_[i] - float(k - 1), 0.0f, 1.0f);
    return shadedGreys(values);
}

Picture DuoShadeColumns::darkness() const {
    return shadedGreys(dark_);
}

} // namespace brisma
