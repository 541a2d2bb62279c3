#pragma once

#include "Cadrion/updates/MacUpdatePolicy.h"

#include <QLocale>
#include <QString>
#include <optional>

namespace brisma {

class MacUpdates;

// What the required-update screen shows for one state of the updater: a plain value, so every row of the
// screen's tables is checked without drawing it.
struct UpdateScreenState {
    enum class ProgressKind { none, bar, indeterminate };

    QString headline;
    QString text;
    ProgressKind progressKind = ProgressKind::none;
    double progress = 0;  // 0…1, for the bar
    QString percent;      // "42%" in the user's locale, under the bar
    std::optional<QString> error;
    QString primaryTitle;
    bool primaryEnabled = true;
    bool primaryReopens = false; // the primary button reopens to install instead of checking
    bool showsSeeWhatsNew = false;
    bool showsBackToBrisma = false;

    // `required`: the policy in force when it demands an update.
    static UpdateScreenState of(const QString& stage, const std::optional<QString>& error,
                                const std::optional<MacUpdatePolicy>& required, bool showingManualCheck,
                                const std::optional<double>& progress, const QLocale& locale = QLocale());
    static UpdateScreenState of(const MacUpdates& updates, const QLocale& locale = QLocale());

    bool operator==(const UpdateScreenState&) const = default;
};

} // namespace brisma
