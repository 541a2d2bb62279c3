#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QPluginLoader;

namespace brisma {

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

    // Looks for an update: loads the updater plug-in on first use; a plug-in that cannot be loaded ends
    // in the stage "failed" with "The updater couldn’t start. " and the reason.
    void checkForUpdates();

    QString pluginPath() const { return pluginPath_; }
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
    bool loadPlugin(QString* reason);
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
    QObject* bridge_ = nullptr;
};

} // namespace brisma
