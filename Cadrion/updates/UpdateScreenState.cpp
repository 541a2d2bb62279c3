/*
 * Maps the updater's stage, error, progress and policy to the texts, the progress and the buttons
 * of the update screen. The overload taking MacUpdates reads the current values and hands them to
 * the other one, which works from its arguments and the list of busy stages alone.
 */
#include "Cadrion/updates/UpdateScreenState.h"

#include "Cadrion/updates/MacUpdatePolicyStore.h"
#include "Cadrion/updates/MacUpdates.h"

#include <algorithm>
#include <cmath>

namespace brisma {
namespace {

// The stage wins over the policy here. "checking" has no headline of its own and falls through to
// the last line, like any stage not named.
QString headlineFor(const QString& stage, bool required) {
    if (stage == u"ready") return QStringLiteral("Ready to reopen");
    if (stage == u"installing") return QStringLiteral("Reopening Brisma…");
    if (stage == u"downloading" || stage == u"extracting") return QStringLiteral("Updating Brisma");
    return required ? QStringLiteral("An update is required") : QStringLiteral("Update Brisma");
}

// A required policy's message shows only when none of the named stages applies, for instance
// before a check or after a failed one.
QString textFor(const QString& stage, const std::optional<MacUpdatePolicy>& required) {
    if (stage == u"checking") return QStringLiteral("Finding the latest version…");
    if (stage == u"downloading") return QStringLiteral("Downloading your update…");
    if (stage == u"extracting") return QStringLiteral("Verifying and preparing your update…");
    if (stage == u"ready")
        return QStringLiteral("Your update is downloaded and verified. Reopen Brisma to finish installing it.");
    if (stage == u"installing") return QStringLiteral("Installing your update and reopening the app…");
    if (required && required->message) return *required->message;
    return QStringLiteral("Get the latest features and improvements without leaving the app.");
}

} // namespace

UpdateScreenState UpdateScreenState::of(const QString& stage, const std::optional<QString>& error,
                                        const std::optional<MacUpdatePolicy>& required, bool showingManualCheck,
                                        const std::optional<double>& progress, const QLocale& locale) {
    const bool busy = MacUpdates::busyStages().contains(stage);
    const bool ready = stage == u"ready";
    UpdateScreenState s;
    s.headline = headlineFor(stage, required.has_value());
    s.text = textFor(stage, required);
    // "ready" waits for the user, so it shows no progress even if a progress value is still set.
    if (busy && !ready) {
        s.progressKind = progress ? ProgressKind::bar : ProgressKind::indeterminate;
        if (progress) {
            // The plug-in keeps it within 0…1; a stray value still draws a sane bar.
            s.progress = std::isfinite(*progress) ? std::clamp(*progress, 0.0, 1.0) : 0.0;
            // Made from the clamped value, so text and bar agree: 0.426 gives 43, and 1.2 gives
            // 100.
            s.percent = locale.toString(qRound(s.progress * 100)) + locale.percent();
        }
    }
    s.error = error;
    s.primaryReopens = ready;
    // "ready" is tested before the error, so the title agrees with primaryReopens even when an
    // error is set.
    s.primaryTitle = ready ? QStringLiteral("Reopen Brisma") : error ? QStringLiteral("Try Again")
                                                                     : QStringLiteral("Update Brisma");
    s.primaryEnabled = !busy || ready;
    s.showsSeeWhatsNew = !busy;
    // Under a required update there is no way back, whoever started the check.
    s.showsBackToBrisma = !busy && !required && showingManualCheck;
    return s;
}

UpdateScreenState UpdateScreenState::of(const MacUpdates& updates, const QLocale& locale) {
    return of(updates.stage(), updates.error(), updates.policyStore().requiredPolicy(), updates.showingManualCheck(),
              updates.progress(), locale);
}

} // namespace brisma
