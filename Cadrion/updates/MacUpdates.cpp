/*
 * Drives the updater plug-in and keeps the state the window shows about it. A check sets the
 * stage, loads the plug-in if there is none yet and passes on the minimum the policy demands; from
 * then on the plug-in's events move stage, progress and error. The need for the update screen is
 * worked out from policy, manual check and stage, and the last answer is kept so that only a
 * change is announced.
 */
#include "Cadrion/updates/MacUpdates.h"

#include "Cadrion/model/Defaults.h"
#include "Cadrion/model/VariantValues.h"
#include "Cadrion/updates/BrismaUpdating.h"
#include "Cadrion/updates/MacUpdatePolicyStore.h"
#include "Cadrion/updates/UpdaterPlugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QPointer>

namespace brisma {

namespace {
// Tells whether the field changed; the setters emit only then, which keeps repeated events silent.
template <typename T> bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}
} // namespace

MacUpdates& MacUpdates::shared() {
    // Never deleted, so its destructor doesn't run at exit. The program's version, build and
    // directory are read at this first call, so the application object should exist by then.
    static MacUpdates* instance = new MacUpdates;
    return *instance;
}

MacUpdates::MacUpdates(const QString& pluginPath, MacUpdatePolicyStore* policyStore, QObject* parent)
    : QObject(parent), policyStore_(policyStore), pluginPath_(pluginPath.isEmpty() ? defaultPluginPath() : pluginPath) {
    if (!policyStore_)
        policyStore_ = new MacUpdatePolicyStore(Defaults::standard(), MacUpdatePolicyStore::applicationVersion(),
                                                MacUpdatePolicyStore::applicationBuild(),
                                                &MacUpdatePolicyStore::fetchFromServer);
    // The store is owned from here on, whether passed in or made above, so a caller must not
    // delete it or keep it on the stack.
    policyStore_->setParent(this);
    connect(policyStore_, &MacUpdatePolicyStore::policyChanged, this, &MacUpdates::updateNeedsUpdateScreen);
    // Set without a signal: a cached policy can make this true from the start, so a listener has
    // to read the state once after connecting.
    needsUpdateScreen_ = needsUpdateScreen();
}

MacUpdates::~MacUpdates() = default;

QString MacUpdates::defaultPluginPath() {
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return dir + QStringLiteral("/PlugIns/libBrismaUpdater.so");
}

const QStringList& MacUpdates::busyStages() {
    static const QStringList stages{QStringLiteral("checking"), QStringLiteral("downloading"),
                                    QStringLiteral("extracting"), QStringLiteral("ready"),
                                    QStringLiteral("installing")};
    // Any other stage, such as "idle", "failed" or a name not listed here, counts as not busy.
    // "ready" is included so that no new check starts over an update waiting to be reopened.
    return stages;
}

bool MacUpdates::needsUpdateScreen() const {
    return policyStore_->requiredPolicy() || showingManualCheck_ || isBusyStage();
}

void MacUpdates::updateNeedsUpdateScreen() {
    // Moving from "checking" to "downloading" leaves the answer true and emits nothing.
    if (assign(needsUpdateScreen_, needsUpdateScreen())) emit needsUpdateScreenChanged(needsUpdateScreen_);
}

void MacUpdates::setStage(const QString& stage) {
    if (!assign(stage_, stage)) return;
    emit stageChanged();
    updateNeedsUpdateScreen();
}
void MacUpdates::setProgress(const std::optional<double>& progress) {
    if (assign(progress_, progress)) emit progressChanged();
}
void MacUpdates::setError(const std::optional<QString>& error) {
    if (assign(error_, error)) emit errorChanged();
}
void MacUpdates::setShowingManualCheck(bool on) {
    if (!assign(showingManualCheck_, on)) return;
    emit showingManualCheckChanged(on);
    updateNeedsUpdateScreen();
}
void MacUpdates::setActiveExports(int count) {
    if (!assign(activeExports_, count)) return;
    emit activeExportsChanged(count);
    // Sent for each change of the count, even from 1 to 2 where `isBusy` stays true, so receivers
    // should ask `isBusy` again.
    emit busyChanged();
}
void MacUpdates::setRecorderBusy(bool busy) {
    if (assign(recorderBusy_, busy)) emit busyChanged();
}

void MacUpdates::checkForUpdates() {
    if (isBusyStage()) return;
    setError(std::nullopt);
    setProgress(std::nullopt);
    // Set before the plug-in is loaded, so a further call made meanwhile returns at the guard
    // above.
    setStage(QStringLiteral("checking"));
    QString reason;
    if (!bridge_ && !loadBridge(&reason)) {
        // "failed" is not a busy stage and `bridge_` is still null, so the next check gets past
        // the guard and loads again.
        setStage(QStringLiteral("failed"));
        setError(kCouldNotStart + reason);
        return;
    }
    // The demand is read once per check; a policy that arrives later reaches the plug-in with the
    // next one.
    const std::optional<MacUpdatePolicy> required = policyStore_->requiredPolicy();
    // "0" is a minimum no release lies below.
    bridge_->downloadUpdateWithMinimumVersion(required ? required->minimumVersion : QStringLiteral("0"),
                                              required ? required->minimumBuild : std::nullopt);
}

bool MacUpdates::loadBridge(QString* reason) {
    const Result<BrismaUpdating*, QString> loaded = UpdaterPlugin::load(pluginPath_, loader_, this);
    if (!loaded) {
        *reason = loaded.failure;
        return false;
    }
    // The plug-in may outlive this object's interest in it: its events reach only a living one.
    QString error;
    const bool configured = (*loaded.value)->configureAndReturnError(
        &error, [self = QPointer<MacUpdates>(this)](const QVariantMap& event) {
            if (self) self->handleEvent(event);
        });
    if (!configured) {
        *reason = error.isEmpty() ? QStringLiteral("The updater gave no reason.") : error;
        // Nothing more is asked of an instance that refused; the next check loads a new one.
        loader_->unload();
        delete loader_;
        loader_ = nullptr;
        return false;
    }
    // Kept only once configuring has succeeded, so a non-null `bridge_` means a plug-in ready for
    // use.
    bridge_ = *loaded.value;
    return true;
}

void MacUpdates::handleEvent(const QVariantMap& event) {
    // An event without a stage keeps the current one, while missing progress or error clears the
    // old value: after "downloading" with 0.4, a bare "extracting" leaves no progress.
    if (const std::optional<QString> stage = stringOf(event.value(QStringLiteral("stage")))) setStage(*stage);
    setProgress(numberOf(event.value(QStringLiteral("progress"))));
    setError(stringOf(event.value(QStringLiteral("error"))));
}

void MacUpdates::backToBrisma() {
    // During a busy stage the screen has to stay, since the plug-in is still at work or an update
    // is waiting.
    if (isBusyStage()) return;
    setShowingManualCheck(false);
    setStage(QStringLiteral("idle"));
    setError(std::nullopt);
}

void MacUpdates::reopen() {
    if (stage_ != QStringLiteral("ready")) return;
    // The stage changes before the plug-in is called, so a second request finds "installing" and
    // does nothing.
    setStage(QStringLiteral("installing"));
    if (bridge_) bridge_->reopen();
}

} // namespace brisma
