#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class QPluginLoader;

namespace brisma {

class BrismaUpdating;
class MacUpdatePolicyStore;

// The updater's state in the application: the update policy in force (its store), the stage the updater
// plug-in last reported, its progress and error, whether the user asked for a check, how many exports are
// being saved. The plug-in itself is loaded on the first check. GUI thread only; unchanged writes are silent.
class MacUpdates : public QObject {
    Q_OBJECT
public:
    static MacUpdates& shared();
    // `pluginPath`: where the updater plug-in is looked for (empty: beside the program, in "PlugIns").
    // `policyStore` is taken over; without one, a store on the standard user defaults for this program's
    // version and build, fetching from the maker's site, is made (it reads the cached policy at once).
    explicit MacUpdates(const QString& pluginPath = QString(), MacUpdatePolicyStore* policyStore = nullptr,
                        QObject* parent = nullptr);
    ~MacUpdates() override;

    MacUpdatePolicyStore& policyStore() const { return *policyStore_; }

    const QString& stage() const { return stage_; }
    void setStage(const QString& stage);
    const std::optional<double>& progress() const { return progress_; }
    void setProgress(const std::optional<double>& progress);
    const std::optional<QString>& error() const { return error_; }
    void setError(const std::optional<QString>& error);
    bool showingManualCheck() const { return showingManualCheck_; }
    void setShowingManualCheck(bool on);
    int activeExports() const { return activeExports_; }
    void setActiveExports(int count);
    // Whether the recorder is recording or saving; the window keeps it current.
    bool recorderBusy() const { return recorderBusy_; }
    void setRecorderBusy(bool busy);

    // An export is being saved or the recorder is recording or saving.
    bool isBusy() const { return activeExports_ > 0 || recorderBusy_; }
    // A check, download or install is under way, or a downloaded update waits to be reopened.
    bool isBusyStage() const { return busyStages().contains(stage_); }
    static const QStringList& busyStages();
    // The required-update screen is called for: the policy demands an update, the user asked for a check,
    // or an update is being looked for, fetched, installed or waits to be reopened. The gate shows it only
    // while the application is not busy.
    bool needsUpdateScreen() const;

    // Looks for an update at or above the minimum the policy demands (any release when none is demanded):
    // loads and configures the updater plug-in on first use; a plug-in that cannot be loaded or configured
    // ends in the stage "failed" with "The updater couldn’t start. " and the reason, and the next check
    // tries again. Does nothing in a busy stage.
    void checkForUpdates();
    // Applies one event of the plug-in: a string "stage" replaces the stage; "progress" and "error" are
    // taken when they are a number and a string and cleared otherwise.
    void handleEvent(const QVariantMap& event);
    // In the stage "ready": "installing", and the plug-in installs and relaunches. Otherwise nothing.
    void reopen();
    // Leaves a manual check that is over (not in a busy stage): no manual check, "idle", no error, so the
    // main window returns unless an update is required.
    void backToBrisma();
    // The configured plug-in; null before the first check that loaded it.
    BrismaUpdating* bridge() const { return bridge_; }

    QString pluginPath() const { return pluginPath_; }
    // Where the next load looks; a plug-in already loaded stays. For tests, whose programs sit beside the
    // build's real plug-in.
    void setPluginPath(const QString& path) { pluginPath_ = path; }
    static QString defaultPluginPath();
    static inline const QString kCouldNotStart = QStringLiteral("The updater couldn\u2019t start. ");

signals:
    void stageChanged();
    void progressChanged();
    void errorChanged();
    void showingManualCheckChanged(bool on);
    void activeExportsChanged(int count);
    void busyChanged();
    void needsUpdateScreenChanged(bool needed);

private:
    bool loadBridge(QString* reason);
    void updateNeedsUpdateScreen();

    MacUpdatePolicyStore* policyStore_ = nullptr;
    QString pluginPath_;
    QString stage_ = QStringLiteral("idle");
    std::optional<double> progress_;
    std::optional<QString> error_;
    bool showingManualCheck_ = false;
    int activeExports_ = 0;
    bool recorderBusy_ = false;
    bool needsUpdateScreen_ = false;
    QPluginLoader* loader_ = nullptr;
    BrismaUpdating* bridge_ = nullptr;
};

} // namespace brisma
