#pragma once

#include "updater-plugin/InstallFolder.h"
#include "updater-plugin/UpdateFeed.h"
#include "updater-plugin/Updater.h"
#include "updater-plugin/UserDriver.h"
#include "updater-plugin/UpdaterSettings.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace brisma::updater {


// The updater behind the plug-in: fetches the signed feed over HTTPS, offers the newest release above the
// installation to its driver, downloads the archive (redirections only to the release locations), checks its
// length and Ed25519 signature before anything is unpacked, unpacks it beside the install folder and, once
// the driver says install, swaps it in when the application quits and starts the new program. The previous
// version is removed only after the new program has started; when the swap or the start fails, the previous
// version is put back and started again.
//
// Lives on the GUI thread and calls its driver there; the feed, the download and the unpacking run on the
// global thread pool and hand back with queued calls, dropped when the attempt they belong to is over.
class SoftwareUpdater : public QObject, public Updater {
    Q_OBJECT
public:
    struct Installation {
        QString version;
        QString build;
        InstallFolder folder;
        QStringList arguments; // given again to the relaunched program
        // Asks the application to quit; the install happens as it does (QCoreApplication::aboutToQuit).
        std::function<void()> requestQuit;
        static Installation ofRunningProgram();
    };

    SoftwareUpdater(UserDriver& driver, Installation installation,
                    std::function<UpdaterSettings()> settings = [] { return UpdaterSettings::read(); },
                    QObject* parent = nullptr);
    ~SoftwareUpdater() override;

    std::optional<QString> start() override;
    bool canCheckForUpdates() const override;
    void checkForUpdates() override;

    // What quitting does while an install waits: swap, start the new program, remove the previous one.
    // Public for the tests that do not quit their process.
    void installNow();

    static inline const QString kUnreachable = QStringLiteral(
        "Brisma couldn\u2019t reach the update server. Please check your connection and try again.");
    static inline const QString kBadSignature = QStringLiteral(
        "The downloaded update isn\u2019t signed by the maker of Brisma, so it wasn\u2019t installed.");
    static inline const QString kWrongLength = QStringLiteral(
        "The downloaded update doesn\u2019t have the size its release announced, so it wasn\u2019t installed.");
    static inline const QString kCutOff =
        QStringLiteral("The download of the update stopped before it was complete. Please check again.");
    static inline const QString kRedirected = QStringLiteral(
        "The update\u2019s download was sent away from the maker\u2019s servers, so it was stopped.");
    static inline const QString kNotSaved = QStringLiteral("The update couldn\u2019t be saved: %1");
    static inline const QString kNoKey =
        QStringLiteral("This copy of Brisma has no valid key to check updates with.");
    static inline const QString kNoNewer =
        QStringLiteral("There is no version newer than this one.");

private:
    enum class Phase { idle, checking, offered, downloading, unpacking, prepared, installing };
    struct Work; // one attempt's files and flags

    void feedArrived(quint64 attempt, const QByteArray& body, bool reached);
    void answerFound(quint64 attempt, UpdateChoice choice);
    void startDownload();
    void downloaded(quint64 attempt, const QString& failure);
    void unpacked(quint64 attempt, const QString& failure);
    void answerPrepared(quint64 attempt, UpdateChoice choice);
    void beginInstall();
    void fail(const QString& sentence);
    void endAttempt();
    ChoiceReply replyFor(void (SoftwareUpdater::*answer)(quint64, UpdateChoice));

    UserDriver& driver_;
    Installation installation_;
    std::function<UpdaterSettings()> readSettings_;
    UpdaterSettings settings_;
    bool started_ = false;
    Phase phase_ = Phase::idle;
    quint64 attempt_ = 0;
    std::optional<FeedRelease> release_;
    std::shared_ptr<Work> work_;          // the current attempt's download and unpacked folder
    std::shared_ptr<Work> prepared_;      // a release unpacked and waiting to be installed
    std::shared_ptr<std::atomic<bool>> quitting_ = std::make_shared<std::atomic<bool>>(false);
    bool installArmed_ = false;
};

} // namespace brisma::updater
