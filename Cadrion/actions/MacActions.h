#pragma once

#include "Cadrion/kit/MacSettingsPane.h"

#include <QObject>
#include <optional>

namespace brisma {

class Defaults;

// The action hub of the main window: requesters set a flag, the main window presents what the flag
// stands for and sets it back when the presentation closes. Writes of the value already held are
// silent. Nothing here is persisted. GUI thread only.
class MacActions : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        bool importFromFiles READ importFromFiles WRITE setImportFromFiles NOTIFY importFromFilesChanged)
    Q_PROPERTY(
        bool importFromPhotos READ importFromPhotos WRITE setImportFromPhotos NOTIFY importFromPhotosChanged)
    Q_PROPERTY(bool showSettings READ showSettings WRITE setShowSettings NOTIFY showSettingsChanged)
    Q_PROPERTY(bool showWelcome READ showWelcome WRITE setShowWelcome NOTIFY showWelcomeChanged)
    Q_PROPERTY(bool showAbout READ showAbout WRITE setShowAbout NOTIFY showAboutChanged)
    Q_PROPERTY(
        bool showImportAdvice READ showImportAdvice WRITE setShowImportAdvice NOTIFY showImportAdviceChanged)
    Q_PROPERTY(bool sidebarHidden READ sidebarHidden WRITE setSidebarHidden NOTIFY sidebarHiddenChanged)

public:
    enum class ImportSource { photos, files };

    static MacActions& shared();
    // The hub reads "macImportAdviceSeen" from `store` on every import request.
    explicit MacActions(Defaults& store, QObject* parent = nullptr);

    bool importFromFiles() const { return importFromFiles_; }
    bool importFromPhotos() const { return importFromPhotos_; }
    bool showSettings() const { return showSettings_; }
    MacSettingsPane settingsPane() const { return settingsPane_; }
    bool showWelcome() const { return showWelcome_; }
    bool showAbout() const { return showAbout_; }
    bool showImportAdvice() const { return showImportAdvice_; }
    bool sidebarHidden() const { return sidebarHidden_; }
    std::optional<ImportSource> pendingImport() const { return pendingImport_; }

    void setImportFromFiles(bool v);
    void setImportFromPhotos(bool v);
    void setShowSettings(bool v);
    void setSettingsPane(MacSettingsPane pane);
    void setShowWelcome(bool v);
    void setShowAbout(bool v);
    void setShowImportAdvice(bool v);
    void setSidebarHidden(bool v);
    void setPendingImport(std::optional<ImportSource> source);

    // An import from the library or from files: routed through the import advice until it was once
    // answered ("macImportAdviceSeen"), else opened at once.
    void requestImport(ImportSource source);
    // Opens the picker for the source at once, without advice.
    void performImport(ImportSource source);

    static inline const QString kAdviceSeenKey = QStringLiteral("macImportAdviceSeen");

signals:
    void importFromFilesChanged(bool);
    void importFromPhotosChanged(bool);
    void showSettingsChanged(bool);
    void settingsPaneChanged(brisma::MacSettingsPane);
    void showWelcomeChanged(bool);
    void showAboutChanged(bool);
    void showImportAdviceChanged(bool);
    void sidebarHiddenChanged(bool);
    void pendingImportChanged();

private:
    Defaults& store_;
    bool importFromFiles_ = false;
    bool importFromPhotos_ = false;
    bool showSettings_ = false;
    MacSettingsPane settingsPane_ = MacSettingsPane::general;
    bool showWelcome_ = false;
    bool showAbout_ = false;
    bool showImportAdvice_ = false;
    bool sidebarHidden_ = false;
    std::optional<ImportSource> pendingImport_;
};

} // namespace brisma
