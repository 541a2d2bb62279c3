#pragma once

// What the updater (SoftwareUpdater) asks of the code that stands in for its windows: it calls these at every
// step of an update, on the GUI thread, one at a time, and goes on only when a reply or acknowledgement it
// handed over is called. A reply may also be dropped unanswered: the updater then keeps what it holds (a
// prepared update stays prepared) until the next check. Replies and acknowledgements of an attempt that is
// over do nothing.

#include <QString>
#include <QUrl>

#include <functional>

namespace brisma::updater {

// The only answers the driver gives to a found release or a prepared update.
enum class UpdateChoice { install = 1, dismiss = 2 };

// A release the feed offers, as the driver sees it.
struct ReleaseItem {
    bool informationOnly = false; // nothing to download
    QString displayVersion;       // "2.1"
    QString version;              // the build, "46"
    QUrl fileURL;                 // the archive; empty for an information-only release
};

struct UpdateState {
    // 2: the updater already holds this release downloaded, verified and unpacked, waiting to be installed.
    enum class Stage { notDownloaded = 0, installing = 2 };
    Stage stage = Stage::notDownloaded;
};

struct UpdatePermission {
    bool automaticChecks = false;
    bool sendSystemProfile = false;
};

using ChoiceReply = std::function<void(UpdateChoice)>;
using Acknowledgement = std::function<void()>;
using PermissionReply = std::function<void(UpdatePermission)>;

class UserDriver {
public:
    virtual ~UserDriver() = default;

    // 1. May the updater check on a schedule of its own. (This updater has no schedule: it asks nothing.)
    virtual void permissionRequested(PermissionReply reply) = 0;
    // 2. A check the user asked for has started.
    virtual void checkStarted() = 0;
    // 3. The feed offers a release newer than the installation; install downloads it (or installs it when
    // `state` says it is already prepared), dismiss ends the attempt.
    virtual void releaseFound(const ReleaseItem& item, const UpdateState& state, ChoiceReply reply) = 0;
    // 4, 5. Release notes arrived or could not be fetched. (The feed carries none: never called.)
    virtual void releaseNotesLoaded(const QByteArray& notes) = 0;
    virtual void releaseNotesFailed(const QString& error) = 0;
    // 6. The feed offers nothing newer than the installation.
    virtual void noUpdateFound(const QString& error, Acknowledgement acknowledge) = 0;
    // 7. The attempt failed; `error` is a sentence for the user.
    virtual void updaterFailed(const QString& error, Acknowledgement acknowledge) = 0;
    // 8 to 10. The archive's download: started, its length (from the signed feed), each piece that arrived.
    virtual void downloadStarted() = 0;
    virtual void downloadLengthKnown(quint64 length) = 0;
    virtual void downloadReceived(quint64 length) = 0;
    // 11, 12. The verified archive is being unpacked next to the install folder.
    virtual void extractionStarted() = 0;
    virtual void extractionProgressed(double fraction) = 0;
    // 13. The new version is unpacked and checked; install swaps it in when the application quits and
    // relaunches it.
    virtual void readyToInstall(ChoiceReply reply) = 0;
    // 14. The installation waits for the application to quit; `retryTermination` asks it to quit again.
    virtual void installStarted(bool applicationTerminated, std::function<void()> retryTermination) = 0;
    // 15. The new version is in place and was started.
    virtual void installedAndRelaunched(bool relaunched, Acknowledgement acknowledge) = 0;
    // 16. The attempt is over without an installation (after a failure, a refusal or nothing found).
    virtual void installationDismissed() = 0;
};

} // namespace brisma::updater
