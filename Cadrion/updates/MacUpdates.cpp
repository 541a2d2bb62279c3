#include "Cadrion/updates/MacUpdates.h"

#include "Cadrion/model/Defaults.h"
#include "Cadrion/updates/MacUpdatePolicyStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace brisma {

namespace {
template <typename T> bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}
} // namespace

MacUpdates& MacUpdates::shared() {
    static MacUpdates* instance = new MacUpdates;
    return *instance;
}

MacUpdates::MacUpdates(const QString& pluginPath, MacUpdatePolicyStore* policyStore, QObject* parent)
    : QObject(parent), policyStore_(policyStore), pluginPath_(pluginPath.isEmpty() ? defaultPluginPath() : pluginPath) {
    if (!policyStore_)
        policyStore_ = new MacUpdatePolicyStore(Defaults::standard(), MacUpdatePolicyStore::applicationVersion(),
                                                MacUpdatePolicyStore::applicationBuild(),
                                                &MacUpdatePolicyStore::fetchFromServer);
    policyStore_->setParent(this);
    connect(policyStore_, &MacUpdatePolicyStore::policyChanged, this, &MacUpdates::updateNeedsUpdateScreen);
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
    return stages;
}

bool MacUpdates::needsUpdateScreen() const {
    return policyStore_->requiredPolicy() || showingManualCheck_ || isBusyStage();
}

void MacUpdates::updateNeedsUpdateScreen() {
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
    emit busyChanged();
}
void MacUpdates::setRecorderBusy(bool busy) {
    if (assign(recorderBusy_, busy)) emit busyChanged();
}

void MacUpdates::checkForUpdates() {
    if (isBusyStage()) return;
    setError(std::nullopt);
    setProgress(std::nullopt);
    setStage(QStringLiteral("checking"));
    if (!bridge_) {
        QString reason;
        if (!loadPlugin(&reason)) {
            setStage(QStringLiteral("failed"));
            setError(kCouldNotStart + reason);
            return;
        }
    }
}

bool MacUpdates::loadPlugin(QString* reason) {
    if (!QFileInfo::exists(pluginPath_)) {
        *reason = QStringLiteral("The updater isn\u2019t installed with this copy of Brisma.");
        return false;
    }
    if (!loader_) loader_ = new QPluginLoader(pluginPath_, this);
    QObject* instance = loader_->instance();
    if (!instance) {
        *reason = loader_->errorString();
        if (!reason->endsWith(u'.')) *reason += u'.';
        return false;
    }
    // Driving the plug-in (its interface, the download request and its events) comes with the updater
    // bridge; a plug-in this version cannot drive is reported as one it cannot start.
    *reason = QStringLiteral("This updater can\u2019t be used by this version of Brisma.");
    return false;
}

} // namespace brisma
