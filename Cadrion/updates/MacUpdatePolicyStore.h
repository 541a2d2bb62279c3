#pragma once

#include "Cadrion/updates/MacUpdatePolicy.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

namespace brisma {

class Defaults;

// The update policy in force and this installation's version and build. The last valid, enabled policy
// fetched is cached in the user defaults, so a required update applies from the first moment of a launch
// and while the site cannot be reached; a refresh that fails changes nothing and says nothing.
// GUI thread only; only the fetch runs elsewhere. Unchanged writes are silent.
class MacUpdatePolicyStore : public QObject {
    Q_OBJECT
public:
    // Obtains the document; may run on any thread and shares nothing with the store.
    using Fetch = std::function<QFuture<UpdateResult<MacUpdatePolicy>>()>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // User default holding the JSON of the last fetched policy that was valid and enabled.
    static inline const QString kCacheKey = QStringLiteral("brisma.mac.lastValidUpdatePolicy");
    static constexpr std::chrono::seconds kThrottle{60};

    // Reads the cache at once: a key that is missing, does not decode or fails validation leaves no policy
    // (and the stored value untouched).
    MacUpdatePolicyStore(Defaults& defaults, const QString& installedVersion, const QString& installedBuild,
                         Fetch fetch, Clock clock = &std::chrono::steady_clock::now, QObject* parent = nullptr);

    const std::optional<MacUpdatePolicy>& policy() const { return policy_; }
    bool isChecking() const { return isChecking_; }
    const QString& installedVersion() const { return installedVersion_; }
    const QString& installedBuild() const { return installedBuild_; }
    // The policy when it demands that this installation update.
    std::optional<MacUpdatePolicy> requiredPolicy() const;

    // Fetches the policy unless a refresh is running or, when not forced, one began less than 60 seconds
    // ago. Returns at once; `isChecking` is true until the fetch's outcome has been applied.
    void refresh(bool force);

    // The policy from the maker's site: https, the site host setting, "/update-policy.json"; the extra CA
    // bundle of the settings is trusted. Runs on a worker thread.
    static QFuture<UpdateResult<MacUpdatePolicy>> fetchFromServer();
    // The address, built on first use from the "updateSiteHost" setting.
    static QUrl policyURL();

    // This installation as the program reports it: its version ("1.0" when it has none or it is not text)
    // and build ("101" likewise).
    static QString applicationVersion();
    static QString applicationBuild();

signals:
    void policyChanged();
    void isCheckingChanged(bool checking);

private:
    void setPolicy(const std::optional<MacUpdatePolicy>& policy);
    void setChecking(bool checking);
    void apply(const UpdateResult<MacUpdatePolicy>& fetched);

    std::optional<MacUpdatePolicy> policy_;
    bool isChecking_ = false;
    Defaults& defaults_;
    QString installedVersion_;
    QString installedBuild_;
    Fetch fetchPolicy_;
    Clock clock_;
    std::optional<std::chrono::steady_clock::time_point> lastAttempt_;
};

} // namespace brisma
