#pragma once

#include "Cadrion/updates/BrismaUpdating.h"
#include "updater-plugin/ReleaseLocations.h"
#include "updater-plugin/Updater.h"
#include "updater-plugin/UserDriver.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace brisma::updater {

// The updater plug-in's one class: what the application calls (BrismaUpdating) and the driver of the
// updater behind it. It never lets the updater check on its own, accepts a found release only from the
// release locations over https, newer than the installation and not below the minimum asked for, turns
// every step into an event for the application, and holds the install offer until `reopen`. When the
// application did not quit for an installation, it offers the install again 5 seconds later.
// GUI thread only; events are sent synchronously from the call that causes them.
class BrismaUpdaterPlugin : public QObject, public BrismaUpdating, public UserDriver {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BrismaUpdating_iid FILE "BrismaUpdater.json")
    Q_INTERFACES(brisma::BrismaUpdating)
public:
    using UpdaterFactory = std::function<std::unique_ptr<Updater>(UserDriver&)>;
    // Runs `then` after `ms` on the GUI thread (a timer; tests give a clock of their own).
    using Sleep = std::function<void(int ms, QObject* context, std::function<void()> then)>;

    BrismaUpdaterPlugin(); // the real updater for the running program, real timers
    BrismaUpdaterPlugin(UpdaterFactory makeUpdater, Sleep sleep, std::function<ReleaseLocations()> locations,
                        QString installedVersion, QString installedBuild);
    ~BrismaUpdaterPlugin() override;

    // BrismaUpdating
    bool configureAndReturnError(QString* error, EventCallback events) override;
    void downloadUpdateWithMinimumVersion(const QString& minimumVersion,
                                          const std::optional<QString>& minimumBuild) override;
    void reopen() override;

    // UserDriver
    void permissionRequested(PermissionReply reply) override;
    void checkStarted() override;
    void releaseFound(const ReleaseItem& item, const UpdateState& state, ChoiceReply reply) override;
    void releaseNotesLoaded(const QByteArray& notes) override;
    void releaseNotesFailed(const QString& error) override;
    void noUpdateFound(const QString& error, Acknowledgement acknowledge) override;
    void updaterFailed(const QString& error, Acknowledgement acknowledge) override;
    void downloadStarted() override;
    void downloadLengthKnown(quint64 length) override;
    void downloadReceived(quint64 length) override;
    void extractionStarted() override;
    void extractionProgressed(double fraction) override;
    void readyToInstall(ChoiceReply reply) override;
    void installStarted(bool applicationTerminated, std::function<void()> retryTermination) override;
    void installedAndRelaunched(bool relaunched, Acknowledgement acknowledge) override;
    void installationDismissed() override;

    // Whether a found release may be downloaded: something to download, readable versions, https from one
    // of the release locations, above the installation and not below the minimum of the request.
    bool accepts(const ReleaseItem& item) const;

    static inline const QString kBusy = QStringLiteral("The updater is busy. Please try again in a moment.");
    static inline const QString kNoUpdate =
        QStringLiteral("No newer compatible update is available. Please check again shortly.");
    static inline const QString kRejected =
        QStringLiteral("The required update isn\u2019t available to download yet. Please check again shortly.");
    static constexpr int kReofferDelayMs = 5000;

private:
    void emitEvent(const QString& stage, std::optional<double> progress = std::nullopt,
                   const std::optional<QString>& error = std::nullopt);
    void offer(ChoiceReply reply);

    UpdaterFactory makeUpdater_;
    Sleep sleep_;
    std::function<ReleaseLocations()> locations_;
    QString installedVersion_;
    QString installedBuild_;

    std::unique_ptr<Updater> updater_;
    EventCallback events_;
    ChoiceReply installReply_;
    QString minimumVersion_ = QStringLiteral("0");
    std::optional<QString> minimumBuild_;
    quint64 expected_ = 0;
    quint64 received_ = 0;
    bool failed_ = false;
    QUuid terminationAttempt_ = QUuid::createUuid();
};

} // namespace brisma::updater
