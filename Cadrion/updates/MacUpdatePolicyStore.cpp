#include "Cadrion/updates/MacUpdatePolicyStore.h"

#include "Cadrion/model/Defaults.h"
#include "Cadrion/updates/PolicyFetch.h"
#include "Cadrion/updates/UpdateSettings.h"

#include <QCoreApplication>
#include <QtConcurrent>

namespace brisma {

MacUpdatePolicyStore::MacUpdatePolicyStore(Defaults& defaults, const QString& installedVersion,
                                           const QString& installedBuild, Fetch fetch, Clock clock,
                                           QObject* parent)
    : QObject(parent), defaults_(defaults), installedVersion_(installedVersion), installedBuild_(installedBuild),
      fetchPolicy_(std::move(fetch)), clock_(std::move(clock)) {
    // A disabled policy is never cached, so `enabled` is not looked at here.
    if (const std::optional<QByteArray> cached = defaults_.dataValue(kCacheKey)) {
        const UpdateResult<MacUpdatePolicy> decoded = MacUpdatePolicy::decode(*cached);
        if (decoded) {
            const UpdateResult<MacUpdatePolicy> valid = decoded.value->validated();
            if (valid) policy_ = valid.value;
        }
    }
}

std::optional<MacUpdatePolicy> MacUpdatePolicyStore::requiredPolicy() const {
    if (policy_ && policy_->requiresUpdate(installedVersion_, installedBuild_)) return policy_;
    return std::nullopt;
}

void MacUpdatePolicyStore::refresh(bool force) {
    // Nothing here waits before the fetch is under way, so two refreshes never fetch at once.
    if (isChecking_) return;
    const auto now = clock_();
    if (!force && lastAttempt_ && now - *lastAttempt_ < kThrottle) return;
    setChecking(true);
    // Taken before the fetch, so a failed fetch also starts a new window.
    lastAttempt_ = now;
    fetchPolicy_().then(this, [this](const UpdateResult<MacUpdatePolicy>& fetched) {
        apply(fetched);
        setChecking(false);
    });
}

void MacUpdatePolicyStore::apply(const UpdateResult<MacUpdatePolicy>& fetched) {
    if (!fetched) return;
    const UpdateResult<MacUpdatePolicy> valid = fetched.value->validated();
    if (!valid) return;
    if (!valid.value->enabled) {
        defaults_.remove(kCacheKey);
        setPolicy(std::nullopt);
        return;
    }
    // The cache first: the policy in force is never one that a relaunch would forget.
    const QByteArray encoded = valid.value->encode();
    if (encoded.isEmpty()) return;
    defaults_.set(kCacheKey, encoded);
    setPolicy(valid.value);
}

void MacUpdatePolicyStore::setPolicy(const std::optional<MacUpdatePolicy>& policy) {
    if (policy_ == policy) return;
    policy_ = policy;
    emit policyChanged();
}

void MacUpdatePolicyStore::setChecking(bool checking) {
    if (isChecking_ == checking) return;
    isChecking_ = checking;
    emit isCheckingChanged(checking);
}

QUrl MacUpdatePolicyStore::policyURL() {
    static const QUrl url = UpdateSettings::address(UpdateSettings::siteHost(), QStringLiteral("/update-policy.json"));
    return url;
}

QFuture<UpdateResult<MacUpdatePolicy>> MacUpdatePolicyStore::fetchFromServer() {
    // A fetch still running at quit ends within a second instead of holding the exit up to its time-out.
    static const bool hooked = [] {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { cancelHttpsRequests(); });
        return true;
    }();
    Q_UNUSED(hooked);
    PolicyFetch fetch;
    fetch.url = policyURL();
    fetch.extraCAFile = UpdateSettings::caFile();
    return QtConcurrent::run([fetch] { return fetch.run(); });
}

QString MacUpdatePolicyStore::applicationVersion() {
    return MacUpdatePolicy::installedVersion();
}

QString MacUpdatePolicyStore::applicationBuild() {
    return MacUpdatePolicy::installedBuild();
}

} // namespace brisma
