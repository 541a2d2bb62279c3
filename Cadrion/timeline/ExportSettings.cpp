/*
 * Reads both choices from the user defaults at each call and keeps no copy. A setter returns early
 * when the value is already stored; otherwise it writes and emits changed(), and listeners read
 * the values again.
 */
#include "Cadrion/timeline/ExportSettings.h"

#include "Cadrion/model/Defaults.h"

#include <cmath>

namespace brisma {

ExportSettings& ExportSettings::shared() {
    static ExportSettings* instance = new ExportSettings;
    return *instance;
}

QString ExportSettings::qualityRaw() const {
    return Defaults::standard().stringOr(kQualityKey, QStringLiteral("1080p"));
}

int ExportSettings::fps() const {
    const double stored = Defaults::standard().doubleOr(kFpsKey, 60);
    // A fraction within the range is truncated, so 240.9 gives 240, while 241, 0.5 and NaN give
    // 60.
    if (!std::isfinite(stored) || stored < 1 || stored >= kMaxFps + 1) return 60;
    return int(stored);
}

void ExportSettings::setQualityRaw(const QString& raw) {
    if (qualityRaw() == raw && Defaults::standard().contains(kQualityKey)) return;
    Defaults::standard().set(kQualityKey, raw);
    emit changed();
}

void ExportSettings::setFps(int fps) {
    if (Defaults::standard().doubleValue(kFpsKey) == double(fps)) return;
    Defaults::standard().set(kFpsKey, fps);
    emit changed();
}

} // namespace brisma
