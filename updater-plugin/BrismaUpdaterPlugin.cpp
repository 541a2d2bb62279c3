/*
 * Stands between the application and an Updater: requests go down through configureAndReturnError,
 * downloadUpdateWithMinimumVersion and reopen, and the updater's callbacks come back as event maps
 * with a stage and, where known, progress or an error. Configuration must succeed before a
 * download can be requested. An acceptable release is downloaded without asking; the reply that
 * starts its installation is kept in installReply_ until reopen() uses it. terminationAttempt_ is
 * renewed whenever a pending repeat of that offer must lapse, and failed_ keeps a later "idle"
 * from hiding an error.
 */
#include "updater-plugin/BrismaUpdaterPlugin.h"

#include "Cadrion/updates/MacUpdatePolicy.h"
#include "updater-plugin/SoftwareUpdater.h"
#include "updater-plugin/UpdateFeed.h"
#include "updater-plugin/UpdaterSettings.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace brisma::updater {

// The locations are passed as a function and read again for each release judged, while the
// installed version and build are taken once, here.
BrismaUpdaterPlugin::BrismaUpdaterPlugin()
    : BrismaUpdaterPlugin(
          [](UserDriver& driver) {
              return std::make_unique<SoftwareUpdater>(driver, SoftwareUpdater::Installation::ofRunningProgram());
          },
          [](int ms, QObject* context, std::function<void()> then) { QTimer::singleShot(ms, context, then); },
          [] { return UpdaterSettings::read().locations; }, MacUpdatePolicy::installedVersion(),
          MacUpdatePolicy::installedBuild()) {}

BrismaUpdaterPlugin::BrismaUpdaterPlugin(UpdaterFactory makeUpdater, Sleep sleep,
                                         std::function<ReleaseLocations()> locations, QString installedVersion,
                                         QString installedBuild)
    : makeUpdater_(std::move(makeUpdater)), sleep_(std::move(sleep)), locations_(std::move(locations)),
      installedVersion_(std::move(installedVersion)), installedBuild_(std::move(installedBuild)) {}

BrismaUpdaterPlugin::~BrismaUpdaterPlugin() = default;

bool BrismaUpdaterPlugin::configureAndReturnError(QString* error, EventCallback events) {
    // Stored before start(), so that an event caused by starting already reaches the application.
    events_ = std::move(events);
    std::unique_ptr<Updater> updater = makeUpdater_(*this);
    if (const std::optional<QString> failure = updater->start()) {
        if (error) *error = *failure;
        return false;
    }
    // Kept only after a successful start. Without an updater, a later download request is answered
    // with kBusy.
    updater_ = std::move(updater);
    return true;
}

void BrismaUpdaterPlugin::downloadUpdateWithMinimumVersion(const QString& minimumVersion,
                                                           const std::optional<QString>& minimumBuild) {
    // Refused before any field is touched, so the minimum and the byte counts of a running request
    // stay as they are.
    if (!updater_ || !updater_->canCheckForUpdates()) return emitEvent(QStringLiteral("failed"), std::nullopt, kBusy);
    minimumVersion_ = minimumVersion;
    minimumBuild_ = minimumBuild;
    expected_ = 0;
    received_ = 0;
    failed_ = false;
    // A new id makes a repeat offer still waiting on its timer lapse, so it cannot surface in the
    // middle of this request.
    terminationAttempt_ = QUuid::createUuid();
    installReply_ = nullptr;
    updater_->checkForUpdates();
}

void BrismaUpdaterPlugin::reopen() {
    if (!installReply_) return;
    // Taken out before it is called: the reply may lead straight to a new offer, which must not be
    // cleared afterwards, and a second reopen() finds nothing to answer.
    const ChoiceReply reply = std::exchange(installReply_, nullptr);
    emitEvent(QStringLiteral("installing"));
    reply(UpdateChoice::install);
}

bool BrismaUpdaterPlugin::accepts(const ReleaseItem& item) const {
    if (item.informationOnly) return false;
    const std::optional<VersionList> version = MacUpdatePolicy::parseVersion(item.displayVersion);
    const std::optional<VersionList> build = MacUpdatePolicy::parseVersion(item.version);
    if (!version || !build || item.fileURL.isEmpty() || item.fileURL.scheme() != QLatin1String("https")) return false;
    // The whole address must be in the list; sharing a host with a listed one is not enough.
    if (!locations_().contains(item.fileURL)) return false;
    // The minimum is tested by turning the policy round: if the found release would itself be
    // required to update, it lies below the minimum. Both schemaVersion and enabled are filled in
    // to form a complete policy.
    MacUpdatePolicy minimum;
    minimum.schemaVersion = 1;
    minimum.enabled = true;
    minimum.minimumVersion = minimumVersion_;
    minimum.minimumBuild = minimumBuild_;
    if (minimum.requiresUpdate(item.displayVersion, item.version)) return false;
    // Never back to the installed version or an older one, whatever minimum was asked for.
    return isNewer(item.displayVersion, item.version, installedVersion_, installedBuild_);
}

void BrismaUpdaterPlugin::offer(ChoiceReply reply) {
    installReply_ = std::move(reply); // an earlier offer goes unanswered
    emitEvent(QStringLiteral("ready"));
}

void BrismaUpdaterPlugin::permissionRequested(PermissionReply reply) {
    reply(UpdatePermission{false, false});
}

void BrismaUpdaterPlugin::checkStarted() {
    emitEvent(QStringLiteral("checking"));
}

void BrismaUpdaterPlugin::releaseFound(const ReleaseItem& item, const UpdateState& state, ChoiceReply reply) {
    if (!accepts(item)) {
        // Sent before the reply, because emitting an error sets failed_; if the dismissal then
        // leads to installationDismissed(), no "idle" follows the error.
        emitEvent(QStringLiteral("failed"), std::nullopt, kRejected);
        reply(UpdateChoice::dismiss);
        return;
    }
    // At this stage there is nothing left to download, so the install reply waits for reopen(). At
    // any other stage the same choice is given at once and lets the updater go on.
    if (state.stage == UpdateState::Stage::installing) return offer(std::move(reply));
    reply(UpdateChoice::install);
}

void BrismaUpdaterPlugin::releaseNotesLoaded(const QByteArray&) {}

void BrismaUpdaterPlugin::releaseNotesFailed(const QString&) {}

void BrismaUpdaterPlugin::noUpdateFound(const QString&, Acknowledgement acknowledge) {
    emitEvent(QStringLiteral("failed"), std::nullopt, kNoUpdate);
    acknowledge();
}

void BrismaUpdaterPlugin::updaterFailed(const QString& error, Acknowledgement acknowledge) {
    // Both the waiting repeat and the held offer belong to the failed attempt, so neither may be
    // used after it.
    terminationAttempt_ = QUuid::createUuid();
    installReply_ = nullptr;
    emitEvent(QStringLiteral("failed"), std::nullopt, error);
    acknowledge();
}

void BrismaUpdaterPlugin::downloadStarted() {
    emitEvent(QStringLiteral("downloading"));
}

void BrismaUpdaterPlugin::downloadLengthKnown(quint64 length) {
    expected_ = length;
}

void BrismaUpdaterPlugin::downloadReceived(quint64 length) {
    received_ += length;
    // Without an announced length there is nothing to divide by, so the event goes out without a
    // progress value.
    if (expected_ == 0) return emitEvent(QStringLiteral("downloading"));
    emitEvent(QStringLiteral("downloading"), double(received_) / double(expected_));
}

void BrismaUpdaterPlugin::extractionStarted() {
    emitEvent(QStringLiteral("extracting"));
}

void BrismaUpdaterPlugin::extractionProgressed(double fraction) {
    emitEvent(QStringLiteral("extracting"), fraction);
}

void BrismaUpdaterPlugin::readyToInstall(ChoiceReply reply) {
    offer(std::move(reply));
}

void BrismaUpdaterPlugin::installStarted(bool applicationTerminated, std::function<void()> retryTermination) {
    emitEvent(QStringLiteral("installing"));
    const QUuid attempt = QUuid::createUuid();
    // Set before the early return, so a repeat left from an earlier call lapses even when the
    // application has already quit.
    terminationAttempt_ = attempt;
    if (applicationTerminated) return;
    QPointer<BrismaUpdaterPlugin> self(this);
    sleep_(kReofferDelayMs, this, [self, attempt, retry = std::move(retryTermination)] {
        // The id still matches only if no new request, failure, dismissal or further
        // installStarted() came during the wait.
        if (!self || self->terminationAttempt_ != attempt) return;
        // The repeat uses the same path as the first offer: "ready" is sent, and reopen() then
        // calls the updater's retry.
        self->offer([retry](UpdateChoice choice) {
            if (choice == UpdateChoice::install && retry) retry();
        });
    });
}

void BrismaUpdaterPlugin::installedAndRelaunched(bool, Acknowledgement acknowledge) {
    acknowledge();
}

void BrismaUpdaterPlugin::installationDismissed() {
    terminationAttempt_ = QUuid::createUuid();
    installReply_ = nullptr;
    // failed_ is cleared only by the next accepted download request, so the error stays the last
    // word until then.
    if (!failed_) emitEvent(QStringLiteral("idle"));
}

void BrismaUpdaterPlugin::emitEvent(const QString& stage, std::optional<double> progress,
                                    const std::optional<QString>& error) {
    QVariantMap event{{QStringLiteral("stage"), stage}};
    // NaN needs its own case because std::clamp would hand it through. A download that exceeds its
    // announced length, say 150 of 100 bytes, is reported as 1.0 rather than 1.5.
    if (progress) event.insert(QStringLiteral("progress"), std::isnan(*progress) ? 0.0 : std::clamp(*progress, 0.0, 1.0));
    if (error) {
        event.insert(QStringLiteral("error"), *error);
        failed_ = true;
    }
    if (events_) events_(event);
}

} // namespace brisma::updater
