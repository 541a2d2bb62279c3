/*
 * Carries an update attempt through its phases: checking, offered, downloading, unpacking,
 * prepared and installing. A step starts a background job or asks the driver, and the result comes
 * back with the attempt's number; the handlers drop it unless number and phase still fit. The
 * files belong to a shared Work, held in work_ while the attempt runs and moved to prepared_ once
 * unpacked, and the folder goes with the last reference. start has to succeed before a check does
 * anything, and beginInstall merely asks the application to quit; installNow does the swap.
 */
#include "updater-plugin/SoftwareUpdater.h"

#include "Cadrion/updates/MacUpdatePolicy.h"
#include "updater-plugin/ArchiveUnpacker.h"
#include "updater-plugin/HttpsTransfer.h"
#include "updater-plugin/UserDriver.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

namespace brisma::updater {

// One attempt's files: the work folder beside the install folder (removed with this object), the archive
// downloaded into it, mapped once and then verified and unpacked from the same bytes.
struct SoftwareUpdater::Work {
    QString folder;
    QFile archive;
    const uchar* bytes = nullptr;
    // Bytes received but not yet told to the driver; while this is not zero, a call that will
    // report them is already queued.
    std::atomic<quint64> unreported{0};
    FeedRelease release;

    ~Work() {
        archive.close();
        // The empty test matters: QDir takes an empty path as the current directory. installNow
        // also clears the folder's name to keep the folder from being deleted.
        if (!folder.isEmpty()) QDir(folder).removeRecursively();
    }
    // Once the release is unpacked the staged folder is enough, so the archive goes early while
    // the work folder stays until the install.
    void dropArchive() {
        archive.close();
        archive.remove();
        bytes = nullptr;
    }
};

namespace {

// The signature is compared too, so an archive rebuilt under the same version and build counts as
// a different release.
bool sameRelease(const FeedRelease& a, const FeedRelease& b) {
    return a.version == b.version && a.build == b.build && a.url == b.url && a.signature == b.signature;
}

// Runs `job` on the global pool.
template <class Job> void inBackground(Job job) {
    QThreadPool::globalInstance()->start(std::move(job));
}

} // namespace

SoftwareUpdater::Installation SoftwareUpdater::Installation::ofRunningProgram() {
    Installation installation{MacUpdatePolicy::installedVersion(), MacUpdatePolicy::installedBuild(),
                              InstallFolder::ofRunningProgram(), QCoreApplication::arguments().mid(1), {}};
    installation.requestQuit = [] {
        // Queued, so the caller, such as beginInstall, finishes before the application begins to
        // quit.
        if (QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    };
    return installation;
}

SoftwareUpdater::SoftwareUpdater(UserDriver& driver, Installation installation,
                                 std::function<UpdaterSettings()> settings, QObject* parent)
    : QObject(parent), driver_(driver), installation_(std::move(installation)), readSettings_(std::move(settings)) {}

SoftwareUpdater::~SoftwareUpdater() {
    // Running jobs hold their own reference to this flag and see it through their cancelled
    // pointer after the updater is gone.
    quitting_->store(true);
}

std::optional<QString> SoftwareUpdater::start() {
    if (readSettings_().publicKey.size() != 32) return kNoKey;
    // A repeated start does not connect again; a second handler would run on the same quit.
    if (!started_ && QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            if (phase_ == Phase::installing) return installNow();
            // A download still running ends at once instead of holding the exit up, and what was
            // downloaded or unpacked but not installed goes (its folder with the last reference).
            quitting_->store(true);
            // A new number makes results and answers still on their way stale, so none of them can
            // act on the state cleared here.
            ++attempt_;
            phase_ = Phase::idle;
            work_.reset();
            prepared_.reset();
        });
    }
    started_ = true;
    return std::nullopt;
}

bool SoftwareUpdater::canCheckForUpdates() const {
    // A prepared release does not block a new check: the feed may meanwhile offer a newer one or
    // have withdrawn it.
    return started_ && (phase_ == Phase::idle || phase_ == Phase::prepared);
}

void SoftwareUpdater::checkForUpdates() {
    if (!canCheckForUpdates()) return;
    // From here on, answers and results of earlier attempts are dropped, including an unanswered
    // question about installing a prepared release.
    const quint64 attempt = ++attempt_;
    phase_ = Phase::checking;
    // Read once per attempt, so the feed and the archive are checked with the same key and the
    // same locations even if the settings change in between.
    settings_ = readSettings_();
    driver_.checkStarted();
    if (settings_.publicKey.size() != 32) return fail(kNoKey);
    HttpsTransfer transfer;
    transfer.url = settings_.feedURL;
    transfer.extraCAFile = settings_.caFile;
    transfer.cancelled = quitting_.get();
    // The job copies the shared pointer to the flag because transfer.cancelled is a bare pointer
    // into it.
    inBackground([self = QPointer<SoftwareUpdater>(this), transfer, attempt, quitting = quitting_] {
        QBuffer body;
        body.open(QIODevice::WriteOnly);
        const HttpsTransfer::Result result = transfer.run(body);
        if (result.outcome != HttpsTransfer::Outcome::done)
            qWarning("The update feed could not be fetched: %s", qPrintable(result.detail));
        QMetaObject::invokeMethod(
            self.data(),
            [self, attempt, data = body.data(), reached = result.outcome == HttpsTransfer::Outcome::done] {
                if (self) self->feedArrived(attempt, data, reached);
            },
            Qt::QueuedConnection);
    });
}

void SoftwareUpdater::feedArrived(quint64 attempt, const QByteArray& body, bool reached) {
    if (attempt != attempt_ || phase_ != Phase::checking) return;
    if (!reached) return fail(kUnreachable);
    const std::variant<UpdateFeed, QString> opened = UpdateFeed::open(body, settings_.publicKey);
    if (const QString* refusal = std::get_if<QString>(&opened)) return fail(*refusal);
    release_ = std::get<UpdateFeed>(opened).newestAbove(installation_.version, installation_.build);
    if (!release_) {
        prepared_.reset(); // a release the feed no longer offers is not installed
        phase_ = Phase::idle;
        // The acknowledgement dismisses the driver's display only if no other attempt has begun
        // since.
        driver_.noUpdateFound(kNoNewer, [self = QPointer<SoftwareUpdater>(this), attempt] {
            if (self && self->attempt_ == attempt) self->driver_.installationDismissed();
        });
        return;
    }
    // A prepared release that is still the newest is offered as ready to install, without another
    // download. If 2.1 is prepared and the feed now offers 2.2, 2.1 is dropped and its work folder
    // goes with it.
    const bool held = prepared_ && sameRelease(prepared_->release, *release_);
    if (!held) prepared_.reset();
    // Set before the driver is called: answerFound ignores answers in any other phase, and a
    // driver may answer from within the call.
    phase_ = Phase::offered;
    UpdateState state;
    state.stage = held ? UpdateState::Stage::installing : UpdateState::Stage::notDownloaded;
    driver_.releaseFound({release_->informationOnly, release_->version, release_->build, release_->url}, state,
                         replyFor(&SoftwareUpdater::answerFound));
}

ChoiceReply SoftwareUpdater::replyFor(void (SoftwareUpdater::*answer)(quint64, UpdateChoice)) {
    // Binds the answer to the current attempt, so a reply kept by the driver and called late, or
    // after the updater is gone, does nothing.
    return [self = QPointer<SoftwareUpdater>(this), attempt = attempt_, answer](UpdateChoice choice) {
        if (self) (self->*answer)(attempt, choice);
    };
}

void SoftwareUpdater::answerFound(quint64 attempt, UpdateChoice choice) {
    if (attempt != attempt_ || phase_ != Phase::offered) return;
    // Declining here keeps a release that is already prepared, since endAttempt goes back to the
    // prepared phase; declining in answerPrepared discards it.
    if (choice != UpdateChoice::install) return endAttempt();
    if (prepared_) return beginInstall();
    startDownload();
}

void SoftwareUpdater::startDownload() {
    // Asked before anything is fetched, so a folder this user cannot replace does not cost a
    // download.
    if (const std::optional<QString> why = installation_.folder.whyNotReplaceable()) return fail(*why);
    auto work = std::make_shared<Work>();
    work->folder = installation_.folder.makeWorkFolder();
    work->release = *release_;
    if (work->folder.isEmpty()) return fail(InstallFolder::kNotReplaceable.arg(installation_.folder.folder()));
    work->archive.setFileName(work->folder + QStringLiteral("/archive"));
    // NewOnly refuses a file that already exists, so the archive is one this attempt created. On
    // failure the local work is the last reference and takes its folder along.
    if (!work->archive.open(QIODevice::ReadWrite | QIODevice::NewOnly))
        return fail(kNotSaved.arg(work->archive.errorString()));
    work_ = work;
    phase_ = Phase::downloading;
    driver_.downloadStarted();
    driver_.downloadLengthKnown(quint64(release_->length));

    HttpsTransfer transfer;
    transfer.url = release_->url;
    transfer.extraCAFile = settings_.caFile;
    // The locations are copied into the check, which runs on the pool thread and so does not touch
    // settings_.
    transfer.mayRedirectTo = [locations = settings_.locations](const QUrl& url) { return locations.contains(url); };
    transfer.exactLength = release_->length;
    transfer.cancelled = quitting_.get();
    const quint64 attempt = attempt_;
    const QByteArray publicKey = settings_.publicKey;
    QPointer<SoftwareUpdater> self(this);
    // Pieces are added up and handed over at most one call at a time, so a fast download does not flood
    // the GUI thread.
    transfer.received = [self, work, attempt](qint64 length) {
        // Only the piece that finds the counter at zero queues a call. With pieces of 1000 and 500
        // bytes, the first queues it, the second finds 1000 and just adds, and the call then takes
        // 1500 and sets the counter back to zero.
        if (work->unreported.fetch_add(quint64(length)) != 0) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, work, attempt] {
                const quint64 pending = work->unreported.exchange(0);
                if (self && attempt == self->attempt_ && self->phase_ == Phase::downloading && pending)
                    self->driver_.downloadReceived(pending);
            },
            Qt::QueuedConnection);
    };
    // The job's reference to work keeps the folder in place while it runs, even when quitting or a
    // failure has reset work_.
    inBackground([self, work, transfer, attempt, publicKey, quitting = quitting_] {
        const HttpsTransfer::Result result = transfer.run(work->archive);
        QString failure;
        switch (result.outcome) {
        case HttpsTransfer::Outcome::done: break;
        case HttpsTransfer::Outcome::wrongLength: failure = kWrongLength; break;
        case HttpsTransfer::Outcome::cutOff: failure = kCutOff; break;
        case HttpsTransfer::Outcome::refusedRedirect: failure = kRedirected; break;
        case HttpsTransfer::Outcome::notWritten: failure = kNotSaved.arg(result.detail); break;
        case HttpsTransfer::Outcome::unreachable:
        case HttpsTransfer::Outcome::cancelled: failure = kUnreachable; break;
        }
        // Flushing comes before mapping, so bytes still in QFile's buffer are in the file when it
        // is mapped and verified.
        if (failure.isEmpty() && work->archive.flush()) {
            work->bytes = work->archive.map(0, work->archive.size());
            const bool signedByMaker =
                work->bytes && Signing::verify(work->release.signature, reinterpret_cast<const char*>(work->bytes),
                                               work->archive.size(), publicKey);
            if (!signedByMaker) failure = kBadSignature;
        } else if (failure.isEmpty()) {
            failure = kNotSaved.arg(work->archive.errorString());
        }
        if (!result.detail.isEmpty()) qWarning("The update's download: %s", qPrintable(result.detail));
        QMetaObject::invokeMethod(
            self.data(),
            [self, attempt, failure] {
                if (self) self->downloaded(attempt, failure);
            },
            Qt::QueuedConnection);
    });
}

void SoftwareUpdater::downloaded(quint64 attempt, const QString& failure) {
    if (attempt != attempt_ || phase_ != Phase::downloading || !work_) return;
    // Reports the remaining bytes while the phase still allows it; a progress call that arrives
    // after the change to unpacking reports nothing.
    if (const quint64 pending = work_->unreported.exchange(0)) driver_.downloadReceived(pending);
    if (!failure.isEmpty()) return fail(failure);
    phase_ = Phase::unpacking;
    driver_.extractionStarted();
    std::shared_ptr<Work> work = work_;
    QPointer<SoftwareUpdater> self(this);
    ArchiveUnpacker unpacker;
    unpacker.cancelled = quitting_.get();
    unpacker.progress = [self, attempt](double fraction) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, attempt, fraction] {
                if (self && attempt == self->attempt_ && self->phase_ == Phase::unpacking)
                    self->driver_.extractionProgressed(fraction);
            },
            Qt::QueuedConnection);
    };
    // A copy, so the job can ask about the staged folder without reaching into the updater from
    // another thread.
    const InstallFolder folder = installation_.folder;
    inBackground([self, work, unpacker, attempt, folder, quitting = quitting_] {
        const QString staged = InstallFolder::stagedFolder(work->folder);
        std::optional<QString> failure =
            unpacker.unpack(reinterpret_cast<const char*>(work->bytes), work->archive.size(), staged);
        // The staged program is looked at only after a complete unpack; an earlier failure keeps
        // its own sentence.
        if (!failure) failure = folder.whyNotInstallable(staged);
        QMetaObject::invokeMethod(
            self.data(),
            [self, attempt, failure = failure.value_or(QString())] {
                if (self) self->unpacked(attempt, failure);
            },
            Qt::QueuedConnection);
    });
}

void SoftwareUpdater::unpacked(quint64 attempt, const QString& failure) {
    if (attempt != attempt_ || phase_ != Phase::unpacking || !work_) return;
    if (!failure.isEmpty()) return fail(failure);
    work_->dropArchive();
    // The move leaves work_ empty, so a later fail or endAttempt, which reset work_, does not
    // remove the prepared folder.
    prepared_ = std::move(work_);
    phase_ = Phase::prepared;
    driver_.readyToInstall(replyFor(&SoftwareUpdater::answerPrepared));
}

void SoftwareUpdater::answerPrepared(quint64 attempt, UpdateChoice choice) {
    if (attempt != attempt_ || phase_ != Phase::prepared) return;
    if (choice == UpdateChoice::install) return beginInstall();
    prepared_.reset();
    endAttempt();
}

void SoftwareUpdater::beginInstall() {
    // Set before quitting is requested, because the aboutToQuit handler installs only in this
    // phase and otherwise discards prepared_.
    phase_ = Phase::installing;
    const std::function<void()> quit = installation_.requestQuit;
    // The driver gets a way to ask for quitting again, in case the first request does not end the
    // application. The function is copied, so it does not depend on the updater's lifetime.
    driver_.installStarted(false, [quit] {
        if (quit) quit();
    });
    if (quit) quit();
}

void SoftwareUpdater::installNow() {
    if (phase_ != Phase::installing || !prepared_) return;
    // Leaving the phase first makes a second call do nothing, for example when aboutToQuit follows
    // a direct call.
    phase_ = Phase::idle;
    // The local reference removes the work folder on whichever return is taken, unless its name
    // has been cleared.
    std::shared_ptr<Work> prepared = std::move(prepared_);
    const InstallFolder& folder = installation_.folder;
    const QString staged = InstallFolder::stagedFolder(prepared->folder);
    if (!folder.swapWith(staged)) {
        qWarning("The update could not be swapped in; %s is unchanged.", qPrintable(folder.folder()));
        // The application is already quitting, so the unchanged version is started again for the
        // user.
        folder.launch(installation_.arguments);
        return;
    }
    if (!folder.launch(installation_.arguments)) {
        // The previous version goes back and runs again; nothing is lost.
        qWarning("The new version did not start; the previous one is put back.");
        // After a successful swap back, staged holds the new version and is removed with the work
        // folder. If that swap fails, staged still holds the previous version, so clearing the
        // name keeps the destructor from deleting it.
        if (!folder.swapWith(staged)) prepared->folder.clear(); // keep whatever still holds a working copy
        folder.launch(installation_.arguments);
        return;
    }
    // Done only after launch has reported the new program running, since until then the old folder
    // is needed for the way back.
    prepared.reset(); // the previous version, now in the work folder, goes with it
    driver_.installedAndRelaunched(true, [] {});
}

void SoftwareUpdater::fail(const QString& sentence) {
    // Drops the attempt's own files but not a release prepared earlier, so the phase goes back to
    // prepared when there is one.
    work_.reset();
    phase_ = prepared_ ? Phase::prepared : Phase::idle;
    driver_.updaterFailed(sentence, [self = QPointer<SoftwareUpdater>(this), attempt = attempt_] {
        if (self && self->attempt_ == attempt) self->driver_.installationDismissed();
    });
}

void SoftwareUpdater::endAttempt() {
    work_.reset();
    phase_ = prepared_ ? Phase::prepared : Phase::idle;
    driver_.installationDismissed();
}

} // namespace brisma::updater
