/*
 * Paints a bar with a percent text under it from two stored values. setProgress stores them and
 * asks for a repaint, and paintEvent works out the rest (width, font, light or dark) each time it
 * draws.
 */
#include "Cadrion/updates/UpdateProgressView.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/ProgressTrack.h"
#include "Cadrion/kit/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace brisma {
namespace {

constexpr double kBar = 6;
constexpr double kSpacing = 20;

} // namespace

UpdateProgressView::UpdateProgressView(QWidget* parent) : QWidget(parent) {
    setKitFont(this, TextStyle::caption);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Progress"));
    // The accent colour isn't stored here, so a change of it needs no more than a repaint.
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
}

void UpdateProgressView::setProgress(double fraction, const QString& percent) {
    if (fraction == fraction_ && percent == percent_) return;
    fraction_ = fraction;
    percent_ = percent;
    setAccessibleDescription(percent);
    update();
}

QSize UpdateProgressView::sizeHint() const {
    // Rounded up so that a fractional font height isn't cut off: 6 + 20 + 14.5 gives 41.
    return {460, int(std::ceil(kBar + kSpacing + QFontMetricsF(font()).height()))};
}

void UpdateProgressView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDarkAround(this);
    paintProgressTrack(p, QRectF(0, 0, width(), kBar), fraction_, dark);
    p.setFont(font());
    p.setPen(Palette::secondary(dark));
    drawTabularDigits(p, percent_, width() / 2.0, kBar + kSpacing, Qt::AlignHCenter);
}

} // namespace brisma
