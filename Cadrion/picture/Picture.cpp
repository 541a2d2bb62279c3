#include "Cadrion/picture/Picture.h"

#include <cmath>
#include <limits>

namespace brisma {

namespace picture_detail {
struct Node {
    QRectF extent;
    virtual ~Node() = default;
};
} // namespace picture_detail

using picture_detail::Node;

namespace {
constexpr double kInf = 1e15;
}

Picture::Picture() = default;
Picture::Picture(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

QRectF Picture::infiniteExtent() {
    return QRectF(-kInf / 2, -kInf / 2, kInf, kInf);
}
bool Picture::isInfinite(const QRectF& r) {
    return r.width() >= kInf * 0.5 || r.height() >= kInf * 0.5;
}

Picture Picture::fromImage(const QImage&, QPointF) {
    return {};
}
Picture Picture::fromRgba(const void*, int, int, qsizetype, PixelFormat, std::shared_ptr<const void>,
                          QPointF) {
    return {};
}
Picture Picture::solid(const QColor&) {
    return {};
}
Picture Picture::solid(float, float, float, float) {
    return {};
}
Picture Picture::linearGradient(QPointF, const QColor&, QPointF, const QColor&) {
    return {};
}
QRectF Picture::extent() const {
    return node_ ? node_->extent : QRectF();
}
bool Picture::isEmpty() const {
    return extent().isEmpty();
}
bool Picture::isInfinite() const {
    return isInfinite(extent());
}
bool Picture::isBitmap() const {
    return false;
}
Picture Picture::cropped(const QRectF&) const {
    return *this;
}
Picture Picture::transformed(const QTransform&) const {
    return *this;
}
Picture Picture::translated(qreal, qreal) const {
    return *this;
}
Picture Picture::scaled(qreal, qreal) const {
    return *this;
}
Picture Picture::rotated(qreal, QPointF) const {
    return *this;
}
Picture Picture::movedTo(QPointF) const {
    return *this;
}
Picture Picture::perspective(const QRectF&, QPointF, QPointF, QPointF, QPointF) const {
    return *this;
}
Picture Picture::oriented(int) const {
    return *this;
}
Picture Picture::quarterTurned(int) const {
    return *this;
}
int Picture::orientationForQuarterTurns(int q) {
    static const int table[4] = {1, 8, 3, 6};
    return table[((q % 4) + 4) % 4];
}
Picture Picture::clampedToExtent() const {
    return *this;
}
Picture Picture::over(const Picture&) const {
    return *this;
}
Picture Picture::blendWithMask(const Picture&, const Picture&) const {
    return *this;
}
Picture Picture::blendWithAlphaMask(const Picture&, const Picture&) const {
    return *this;
}
Picture Picture::gaussianBlur(double) const {
    return *this;
}
Picture Picture::maskedVariableBlur(const Picture&, double) const {
    return *this;
}
Picture Picture::colorMatrix(const std::array<float, 4>&, const std::array<float, 4>&,
                             const std::array<float, 4>&, const std::array<float, 4>&,
                             const std::array<float, 4>&) const {
    return *this;
}
Picture Picture::multipliedAlpha(float) const {
    return *this;
}
Picture Picture::colorClamp(const std::array<float, 4>&, const std::array<float, 4>&) const {
    return *this;
}
Picture Picture::gamma(float) const {
    return *this;
}
Picture Picture::areaAverage(const QRectF&) const {
    return *this;
}
std::array<float, 4> Picture::averageColor(const QRectF&) const {
    return {0, 0, 0, 0};
}
bool Picture::render(const QRect&, const RenderTarget&, const RenderOptions&) const {
    return false;
}
QImage Picture::toImage(const QRect& region, bool bgra, const RenderOptions&) const {
    QImage img(region.size(),
               bgra ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGBA8888_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}
QRect Picture::pixelExtent() const {
    return {};
}
Picture Picture::baked(int, const RenderOptions&) const {
    return *this;
}
void Picture::setThreadCount(int) {}
int Picture::threadCount() {
    return 1;
}

} // namespace brisma
