/*
 * Checks UpdateScreenState::of, which turns the update stage, error, policy, manual flag, progress
 * and locale into everything the update screen shows. One table covers headline, text, buttons and
 * kind of progress for each stage; a second covers how a fraction becomes a percent text and a bar
 * position. No store, window or fetch is involved, so a new state can be tested by adding a row.
 */
#include "support/QtPrinting.h"
#include "Cadrion/updates/UpdateScreenState.h"

#include <gtest/gtest.h>

using namespace brisma;

namespace {

// Expected in the resting stages whenever no policy message takes its place.
const QString kDefaultText = QStringLiteral("Get the latest features and improvements without leaving the app.");

// The policy is passed on as already required: of() is given no installed version to compare with
// the 2.0 here.
MacUpdatePolicy required(std::optional<QString> message) {
    MacUpdatePolicy p;
    p.enabled = true;
    p.minimumVersion = QStringLiteral("2.0");
    p.message = std::move(message);
    return p;
}

} // namespace

TEST(UpdateScreenStateTest, EachStateHasItsHeadlineTextAndButtons) {
    using Kind = UpdateScreenState::ProgressKind;
    const std::optional<MacUpdatePolicy> withMessage = required(QStringLiteral("Brisma 2.0 reads your new projects."));
    const std::optional<MacUpdatePolicy> withoutMessage = required(std::nullopt);
    // Empty means that no update is required.
    const std::optional<MacUpdatePolicy> none;
    // While work is under way, the stage's own text wins over the policy's message: "checking"
    // with a message still says "Finding the latest version…". The message shows in the "idle" and
    // "failed" rows. A required policy changes the headline in the resting stages and in
    // "checking", but not from "downloading" on.
    const struct {
        const char* stage;
        std::optional<QString> error;
        std::optional<MacUpdatePolicy> required;
        bool manual;
        // A known fraction gives a bar, a missing one an indeterminate display, as the two
        // "downloading" rows show. Outside the working stages it is ignored: "postponed" with 0.5
        // shows no progress.
        std::optional<double> progress;
        // The primary title changes in two stages only: "Try Again" after a failure and "Reopen
        // Brisma" when ready.
        QString headline, text, primary;
        bool primaryEnabled;
        Kind progressKind;
        // The way back needs a manual check, no required policy and a resting stage. So "failed"
        // with a manual check offers it, "idle" with both a policy and a manual check does not,
        // and neither does "checking".
        bool whatsNew, back;
    } cases[] = {
        {"idle", {}, withMessage, false, {}, "An update is required", "Brisma 2.0 reads your new projects.",
         "Update Brisma", true, Kind::none, true, false},
        {"idle", {}, withoutMessage, false, {}, "An update is required", kDefaultText, "Update Brisma", true,
         Kind::none, true, false},
        {"idle", {}, withoutMessage, true, {}, "An update is required", kDefaultText, "Update Brisma", true,
         Kind::none, true, false},
        {"failed", "No newer compatible update is available.", none, true, {}, "Update Brisma", kDefaultText,
         "Try Again", true, Kind::none, true, true},
        {"failed", "The download stopped.", withMessage, false, {}, "An update is required",
         "Brisma 2.0 reads your new projects.", "Try Again", true, Kind::none, true, false},
        {"checking", {}, none, true, {}, "Update Brisma", "Finding the latest version…", "Update Brisma", false,
         Kind::indeterminate, false, false},
        {"checking", {}, withMessage, false, {}, "An update is required", "Finding the latest version…",
         "Update Brisma", false, Kind::indeterminate, false, false},
        {"downloading", {}, withMessage, false, 0.42, "Updating Brisma", "Downloading your update…",
         "Update Brisma", false, Kind::bar, false, false},
        {"downloading", {}, none, true, {}, "Updating Brisma", "Downloading your update…", "Update Brisma", false,
         Kind::indeterminate, false, false},
        {"extracting", {}, none, true, {}, "Updating Brisma", "Verifying and preparing your update…",
         "Update Brisma", false, Kind::indeterminate, false, false},
        {"extracting", {}, none, true, 0.9, "Updating Brisma", "Verifying and preparing your update…",
         "Update Brisma", false, Kind::bar, false, false},
        {"ready", {}, withMessage, false, {}, "Ready to reopen",
         "Your update is downloaded and verified. Reopen Brisma to finish installing it.", "Reopen Brisma", true,
         Kind::none, false, false},
        {"installing", {}, none, true, {}, "Reopening Brisma…", "Installing your update and reopening the app…",
         "Update Brisma", false, Kind::indeterminate, false, false},
        {"postponed", {}, none, true, {}, "Update Brisma", kDefaultText, "Update Brisma", true, Kind::none, true,
         true},
        {"postponed", {}, withoutMessage, false, 0.5, "An update is required", kDefaultText, "Update Brisma", true,
         Kind::none, true, false},
        {"idle", {}, none, false, {}, "Update Brisma", kDefaultText, "Update Brisma", true, Kind::none, true, false},
    };
    for (const auto& c : cases) {
        const UpdateScreenState s = UpdateScreenState::of(QString::fromLatin1(c.stage), c.error, c.required, c.manual,
                                                          c.progress, QLocale(QLocale::English));
        // Names the row in failure output; progress isn't part of it, so the two "extracting" rows
        // read alike.
        const std::string row = std::string(c.stage) + (c.error ? " error" : "") + (c.required ? " required" : "") +
                                (c.manual ? " manual" : "");
        EXPECT_EQ(s.headline, c.headline) << row;
        EXPECT_EQ(s.text, c.text) << row;
        EXPECT_EQ(s.primaryTitle, c.primary) << row;
        EXPECT_EQ(s.primaryEnabled, c.primaryEnabled) << row;
        // Taken from the stage and not from a column: only "ready" makes the primary button reopen
        // the app.
        EXPECT_EQ(s.primaryReopens, QLatin1String(c.stage) == QLatin1String("ready")) << row;
        EXPECT_EQ(s.progressKind, c.progressKind) << row;
        // The error is passed through unchanged, next to the text and not in its place.
        EXPECT_EQ(s.error, c.error) << row;
        EXPECT_EQ(s.showsSeeWhatsNew, c.whatsNew) << row;
        EXPECT_EQ(s.showsBackToBrisma, c.back) << row;
    }
}

TEST(UpdateScreenStateTest, ThePercentIsWholeAndInTheUsersLocale) {
    const struct {
        double progress;
        // Digits and percent sign both follow the locale; the Arabic row asks QLocale for the
        // sign, so it matches whatever the installed Qt uses.
        QLocale locale;
        QString percent;
        double bar;
    } cases[] = {
        {0.42, QLocale(QLocale::English), "42%", 0.42},
        {0.004, QLocale(QLocale::English), "0%", 0.004},
        {0.999, QLocale(QLocale::English), "100%", 0.999},
        {0.42, QLocale(QLocale::Arabic, QLocale::Egypt), QString::fromUtf8("\xD9\xA4\xD9\xA2") + QLocale(QLocale::Arabic, QLocale::Egypt).percent(), 0.42},
        {1.7, QLocale(QLocale::English), "100%", 1.0},
        {-0.2, QLocale(QLocale::English), "0%", 0.0},
    };
    for (const auto& c : cases) {
        // No error and no policy: the percent depends on the progress and the locale alone.
        const UpdateScreenState s = UpdateScreenState::of("downloading", {}, {}, true, c.progress, c.locale);
        EXPECT_EQ(s.percent, c.percent) << c.progress;
        EXPECT_DOUBLE_EQ(s.progress, c.bar) << c.progress;
    }
}
