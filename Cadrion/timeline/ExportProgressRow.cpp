#include "Cadrion/timeline/ExportProgressRow.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"
#include "Cadrion/timeline/ExportSheet.h"

#include <QFontMetricsF>
#include <QPainter>

namespace brisma {
namespace {

constexpr double kBar = 6;
constexpr double kSpacing = 8;

} // namespace

ExportProgressRow::ExportProgressRow(QWidget* parent) : QWidget(parent) {
    setKitFont(this, TextStyle::callout);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Progress"));
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
}

void ExportProgressRow::setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    setAccessibleDescription(percentText());
    update();
}

void ExportProgressRow::setRemaining(double seconds) {
    if (seconds == remaining_) return;
    remaining_ = seconds;
    update();
}

QString ExportProgressRow::percentText() const {
    return ExportSheet::percentText(progress_);
}

QString ExportProgressRow::timeLeftText() const {
    return remaining_ > 3 ? ExportSheet::timeLeftText(remaining_) : QString();
}

QSize ExportProgressRow::sizeHint() const {
    return {300, int(std::ceil(kBar + kSpacing + QFontMetricsF(font()).height()))};
}

// Each digit gets the cell of the widest one.
void ExportProgressRow::drawDigits(QPainter& p, const QString& text, double x, double y, bool alignRight) const {
    const QFontMetricsF fm(font());
    double cell = 0;
    for (char d = '0'; d <= '9'; ++d)
        cell = std::max(cell, fm.horizontalAdvance(QLatin1Char(d)));
    auto advance = [&](QChar c) { return c.isDigit() ? cell : fm.horizontalAdvance(c); };
    double width = 0;
    for (QChar c : text)
        width += advance(c);
    if (alignRight) x -= width;
    for (QChar c : text) {
        const double w = advance(c);
        p.drawText(QRectF(x, y, w, fm.height()), Qt::AlignCenter, QString(c));
        x += w;
    }
}

void ExportProgressRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDarkAround(this);
    const QRectF track(0, 0, width(), kBar);
    p.fillPath(capsule(track), Palette::fill(dark));
    const double filled = std::clamp(progress_, 0.0, 1.0) * track.width();
    if (filled > 0) {
        p.save();
        p.setClipRect(QRectF(0, 0, filled, kBar));
        p.fillPath(capsule(track), AppSettings::shared().accentColor());
        p.restore();
    }
    p.setFont(font());
    p.setPen(Palette::secondary(dark));
    const double y = kBar + kSpacing;
    drawDigits(p, percentText(), 0, y, false);
    const QString left = timeLeftText();
    if (!left.isEmpty()) drawDigits(p, left, width(), y, true);
}

} // namespace brisma
