/*
 * Paints a thin track with the percentage under its left end and the time left under its right.
 * The setters store a value and repaint only when it differs; the texts are built from the stored
 * values at paint time by ExportSheet's formatters, so no separate label has to be kept in step.
 */
#include "Cadrion/timeline/ExportProgressRow.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/ProgressTrack.h"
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
    // Must follow the assignment above, because percentText() reads the stored value.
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
    // Three seconds or less gives an empty string, and paintEvent() then draws no time: 3.5 is
    // shown, 3 is not.
    return remaining_ > 3 ? ExportSheet::timeLeftText(remaining_) : QString();
}

QSize ExportProgressRow::sizeHint() const {
    // Rounded up so a fractional font height is not cut off: 20.2 makes 34.2, so 35.
    return {300, int(std::ceil(kBar + kSpacing + QFontMetricsF(font()).height()))};
}

void ExportProgressRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDarkAround(this);
    paintProgressTrack(p, QRectF(0, 0, width(), kBar), progress_, dark);
    p.setFont(font());
    p.setPen(Palette::secondary(dark));
    const double y = kBar + kSpacing;
    drawTabularDigits(p, percentText(), 0, y, Qt::AlignLeft);
    const QString left = timeLeftText();
    if (!left.isEmpty()) drawTabularDigits(p, left, width(), y, Qt::AlignRight);
}

} // namespace brisma
