#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace brisma {

class CloudSync;
class MacUpdates;
class SettingsLinkRow;
class ToggleSwitch;

// The settings' General pane: the sync switch with its status, the installed version with "Check for
// Updates…", and three help links.
class MacGeneralPane : public QWidget {
    Q_OBJECT
public:
    MacGeneralPane(CloudSync& sync, MacUpdates& updates, QWidget* parent = nullptr);

    // The detail of the "iCloud Sync" row for the controller's state.
    static QString statusText(const CloudSync& sync);
    QLabel* statusLabel() const;
    ToggleSwitch* syncSwitch() const { return switch_; }
    QAbstractButton* checkButton() const { return check_; }
    QList<SettingsLinkRow*> links() const { return links_; }

private:
    void refresh();

    CloudSync& sync_;
    MacUpdates& updates_;
    QWidget* syncRow_;
    ToggleSwitch* switch_;
    QAbstractButton* check_;
    QList<SettingsLinkRow*> links_;
};

} // namespace brisma
