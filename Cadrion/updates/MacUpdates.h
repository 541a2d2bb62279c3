#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QPluginLoader;

namespace brisma {

// The updater's state in the application: the stage the updater plug-in last reported, its progress and
// error, whether the user asked for a check, how many exports are being saved. The plug-in itself is
// loaded on the first check. GUI thread only; unchanged writes are silent.
class MacUpdates : public QObject {
    Q_OBJECT
public:
    static MacUpdates& shared();
    // `pluginPath`: where the updater plug-in is looked for (empty: beside the program, in "PlugIns").
    explicit MacUpdates(const QString& pluginPath = QString(), QObject* parent = nullptr);
    ~MacUpdates() override;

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

private:
    bool loadPlugin(QString* reason);

    QString pluginPath_;
    QString stage_ = QStringLiteral("idle");
    std::optional<double> progress_;
    std::optional<QString> error_;
    bool showingManualCheck_ = false;
    int activeExports_ = 0;
    bool recorderBusy_ = false;
    QPluginLoader* loader_ = nullptr;
    QObject* bridge_ = nullptr;
};

} // namespace brisma
